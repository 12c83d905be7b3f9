#!/usr/bin/env python3
"""info --json and convert --report-json, parsed with Python's json module.

usage: report_json_test.py BIN_DIR SAMPLES_DIR

Checks the keys and values a script relies on: the restarting three-volume
title's streams and time line (two restarts at the volume boundaries), and
a conversion's prediction and report against the file it wrote, with an
output name that needs escaping.
"""
import json
import os
import subprocess
import sys
import tempfile

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def run(args, env):
    done = subprocess.run(args, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
    if done.returncode != 0:
        print(done.stderr.decode(errors="replace"))
    return done


def main():
    bin_dir, samples = sys.argv[1], sys.argv[2]
    program = os.path.join(bin_dir, "quarn-mpeg")
    work = tempfile.mkdtemp(prefix="quarn-json-")
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "config"))

    # info --json --timeline on the title whose clock restarts at each volume.
    title = os.path.join(samples, "dvd-restart", "vts_01_1.vob")
    done = run([program, "info", title, "--json", "--timeline"], env)
    check(done.returncode == 0, "info --json exits 0")
    info = json.loads(done.stdout)
    check(set(info) == {"input", "streams", "timeline", "prediction", "report"}, "info's top-level keys")
    check(info["prediction"] is None and info["report"] is None, "info has no prediction and no report")
    volumes = info["input"]["volumes"]
    check([v["name"] for v in volumes] == ["vts_01_1.vob", "vts_01_2.vob", "vts_01_3.vob"], "three volumes")
    check(info["input"]["size"] == sum(v["size"] for v in volumes), "input size is the volumes' sum")
    check(info["input"]["layout"] == "MPEG-2 program stream", "layout")
    video = [s for s in info["streams"] if s["kind"] == "video" and s["selected"]]
    check(len(video) == 1 and video[0]["id"] == "0xE0", "one selected video stream 0xE0")
    if video:
        check(video[0]["facts"]["width"] == 720 and video[0]["facts"]["height"] == 576, "video size facts")
        check(video[0]["texts"]["size"] == "720 x 576 pixels", "video size text")
        check(video[0]["texts"]["coded_rate"] == "PAL at 25 fps", "coded rate text")
        check(abs(video[0]["facts"]["display_aspect"] - 0.75) < 1e-9, "display aspect")
    audio = [s for s in info["streams"] if s["kind"] == "audio" and s["selected"]]
    check(len(audio) == 1 and audio[0]["stream_id"] == 0xBD and audio[0]["sub_stream_id"] == 0x80, "AC-3 0x80")
    if audio:
        check(audio[0]["facts"]["sample_rate"] == 48000 and audio[0]["texts"]["bitrate"] == "448 Kbps", "audio facts")
    timeline = info["timeline"]
    breaks = timeline["breaks"]
    check(len(breaks) == 2, "two clock breaks")
    boundaries = [volumes[0]["size"], volumes[0]["size"] + volumes[1]["size"]]
    check([b["byte_offset"] for b in breaks] == boundaries, "breaks at the volume boundaries")
    check([b["volume"] for b in breaks] == ["vts_01_2.vob", "vts_01_3.vob"], "breaks' volumes")
    check(all(b["kind"] == "restart/backward" and b["scr_after"] == 0 for b in breaks), "restarts to SCR 0")
    check(59.5 < timeline["duration"] < 61.5, "duration about 60 s")
    check(timeline["video"]["pictures"] == 1500, "1500 pictures")
    check(timeline["video"]["first"] < timeline["video"]["last"], "first before last")

    # convert --report-json with a name that needs escaping.
    base = os.path.join(work, 'out "quoted" \\ name')
    report_file = os.path.join(work, "report.json")
    done = run([program, "convert", os.path.join(samples, "pal-dvd-stereo.vob"), "--format", "avi",
                "--audio", "decode", "--seconds", "4", "--quiet", "-o", base, "--report-json", report_file], env)
    check(done.returncode == 0, "convert --report-json exits 0")
    with open(report_file, encoding="utf-8") as f:
        doc = json.load(f)
    check(set(doc) == {"input", "streams", "timeline", "prediction", "report"}, "convert's top-level keys")
    prediction, report = doc["prediction"], doc["report"]
    check(prediction["output"] == base + ".avi", "prediction names the output, escaped right")
    check(prediction["frames"] == 100 and prediction["length_from"] == "frame count", "100 frames from the count")
    check(prediction["frame_rate"] == "25/1" and abs(prediction["duration"] - 4.0) < 1e-6, "rate and duration")
    check(prediction["audio"]["sample_rate"] == 48000 and prediction["audio"]["sample_frames"] == 192000,
          "audio prediction")
    size = prediction["size"]
    check(size["known"] and size["audio_exact"] and size["audio_bytes"] == 192000 * 4, "PCM size exact")
    check(size["container"] == "avi" and size["audio_codec"] == "pcm_s16le", "container and codec names")
    check(report["frames_written"] == 100 and not report["cancelled"], "100 frames written")
    check(report["pictures_decoded"] - report["pictures_dropped"] + report["frames_held"] == 100, "counts add up")
    check(report["audio"]["sample_frames"] == prediction["audio"]["sample_frames"], "audio as predicted")
    check(abs(report["audio"]["difference_ms"]) < 40, "audio within a frame of the video")
    check(report["gap"] is not None and abs(report["gap"]["largest_ms"]) < 40, "gap measured, under a frame")
    outputs = report["outputs"]
    check(len(outputs) == 1 and outputs[0]["file"] == base + ".avi", "the output file")
    if outputs:
        written = os.path.getsize(base + ".avi")
        check(outputs[0]["size"] == written, "the file's size")
        check(abs(size["bytes"] / written - 1) < 0.2, "size predicted within 20 %")
    check(doc["timeline"] is not None and doc["timeline"]["video"]["pictures"] > 0, "the time line is included")

    # --dry-run with the document on standard output: JSON alone there.
    done = run([program, "convert", os.path.join(samples, "pal-vcd.mpg"), "--format", "mpeg", "--audio", "none",
                "--whole", "--dry-run", "-o", os.path.join(work, "dry"), "--report-json", "-"], env)
    check(done.returncode == 0, "dry run exits 0")
    dry = json.loads(done.stdout)
    check(dry["report"] is None and dry["prediction"]["length_from"] == "time line", "a dry run predicts only")
    check(not os.path.exists(os.path.join(work, "dry.m1v")), "a dry run writes nothing")
    check(b"prediction:" in done.stderr, "the text goes to stderr beside JSON on stdout")

    print("%d passed, %d failed" % (1 if not failures else 0, 1 if failures else 0))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
