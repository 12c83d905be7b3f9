#!/usr/bin/env python3
"""restart-clock.py SRC DST - copy an MPEG-2 program stream (one DVD volume)
with its clock restarted: every SCR, PTS and DTS is moved by the same amount
so that the first pack's SCR becomes 0, as at the start of a new DVD cell.

Only the time fields change; every other byte stays where it was. Packs must
use the MPEG-2 layout (ISO/IEC 13818-1 2.5.3.3), as DVD volumes do; PES
packets of the audio, video and private-stream-1 ranges carry the MPEG-2 PES
header (2.4.3.7); every other packet is skipped by its length field.
"""
import sys

PES_IDS = set(range(0xC0, 0xF0)) | {0xBD}
WRAP = 1 << 33


def read_scr(b, i):
    base = (((b[i] >> 3) & 7) << 30) | ((b[i] & 3) << 28) | (b[i + 1] << 20) | \
           (((b[i + 2] >> 3) & 0x1F) << 15) | ((b[i + 2] & 3) << 13) | (b[i + 3] << 5) | (b[i + 4] >> 3)
    ext = ((b[i + 4] & 3) << 7) | (b[i + 5] >> 1)
    return base, ext


def write_scr(b, i, base, ext):
    b[i] = 0x40 | (((base >> 30) & 7) << 3) | 0x04 | ((base >> 28) & 3)
    b[i + 1] = (base >> 20) & 0xFF
    b[i + 2] = (((base >> 15) & 0x1F) << 3) | 0x04 | ((base >> 13) & 3)
    b[i + 3] = (base >> 5) & 0xFF
    b[i + 4] = ((base & 0x1F) << 3) | 0x04 | ((ext >> 7) & 3)
    b[i + 5] = ((ext & 0x7F) << 1) | 1


def read_ts(b, i):
    return (((b[i] >> 1) & 7) << 30) | (b[i + 1] << 22) | ((b[i + 2] >> 1) << 15) | (b[i + 3] << 7) | (b[i + 4] >> 1)


def write_ts(b, i, ts):
    prefix = b[i] & 0xF0
    b[i] = prefix | (((ts >> 30) & 7) << 1) | 1
    b[i + 1] = (ts >> 22) & 0xFF
    b[i + 2] = (((ts >> 15) & 0x7F) << 1) | 1
    b[i + 3] = (ts >> 7) & 0xFF
    b[i + 4] = ((ts & 0x7F) << 1) | 1


def restart(data):
    b = bytearray(data)
    shift = None  # 90 kHz units subtracted from every time field
    i = 0
    n = len(b)
    while i + 4 <= n:
        if b[i] != 0 or b[i + 1] != 0 or b[i + 2] != 1:
            raise SystemExit(f"restart-clock: no start code at byte {i}")
        sid = b[i + 3]
        if sid == 0xBA:
            if (b[i + 4] >> 6) != 1:
                raise SystemExit(f"restart-clock: pack at byte {i} is not MPEG-2")
            base, ext = read_scr(b, i + 4)
            if shift is None:
                shift = base
            write_scr(b, i + 4, (base - shift) % WRAP, ext)
            i += 14 + (b[i + 13] & 7)
            continue
        if sid == 0xB9:
            i += 4
            continue
        length = (b[i + 4] << 8) | b[i + 5]
        if sid in PES_IDS and shift is not None:
            flags = b[i + 7] >> 6
            if flags & 2:
                write_ts(b, i + 9, (read_ts(b, i + 9) - shift) % WRAP)
            if flags == 3:
                write_ts(b, i + 14, (read_ts(b, i + 14) - shift) % WRAP)
        i += 6 + length
    return bytes(b)


def main():
    if len(sys.argv) != 3:
        raise SystemExit("usage: restart-clock.py SRC DST")
    with open(sys.argv[1], "rb") as f:
        data = f.read()
    with open(sys.argv[2], "wb") as f:
        f.write(restart(data))


if __name__ == "__main__":
    main()
