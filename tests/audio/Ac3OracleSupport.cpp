/*
 * Builds both sides of a decoder comparison and scores them. A stream is cut into syncframes,
 * which feed our decoder and the dither removal, while ffmpeg decodes the same stream from a file
 * through a raw float dump. That float output is mixed to stereo using the mode and mix levels
 * read from a frame header, then scaled block by block so it can be subtracted from our 16-bit
 * samples. One layout serves a whole stream, so its channel count must match what ffmpeg wrote.
 */
#include "Ac3OracleSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "support/Samples.h"
#include "Ac3FrameWriter.h"
#include "audio/Ac3Decoder.h"
#include "audio/AudioFraming.h"

namespace quarn::test {

std::vector<uint8_t> readBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(out);
}

// A candidate needs five bytes because the size code sits in byte 4. A bad size code, or a frame
// running past the end, moves the scan on by one byte only, so a chance sync pattern cannot hide a
// real frame behind it.
std::vector<Ac3FrameSpan> cutAc3Frames(const std::vector<uint8_t>& data) {
  std::vector<Ac3FrameSpan> frames;
  size_t pos = 0;
  while (pos + 5 <= data.size()) {
    if (data[pos] != 0x0B || data[pos + 1] != 0x77) {
      ++pos;
      continue;
    }
    const int words = ac3FrameSizeWords(data[pos + 4] & 0x3F, data[pos + 4] >> 6);
    if (words == 0 || pos + 2 * size_t(words) > data.size()) {
      ++pos;
      continue;
    }
    frames.push_back({pos, uint32_t(2 * words)});
    pos += 2 * size_t(words);
  }
  return frames;
}

int Ac3Layout::channels() const { return ac3ChannelCount(acmod) + (lfeon ? 1 : 0); }

// Reads bytes 6 to 8, so the caller must supply at least nine. With byte 6 = 0xEB (111 01 01 1)
// the result is acmod 7, cmixlev 1, surmixlev 1 and lfeon set.
Ac3Layout readAc3Layout(const uint8_t* frame) {
  // bsi from byte 5: bsid(5) bsmod(3) acmod(3) [cmixlev(2)] [surmixlev(2)] [dsurmod(2)] lfeon(1)
  uint32_t bits = (uint32_t(frame[6]) << 16) | (uint32_t(frame[7]) << 8) | frame[8];
  int left = 24;
  auto take = [&](int n) {
    left -= n;
    return int((bits >> left) & ((1u << n) - 1));
  };
  Ac3Layout l;
  l.acmod = take(3);
  if ((l.acmod & 1) && l.acmod != 1) l.cmixlev = take(2);
  if (l.acmod & 4) l.surmixlev = take(2);
  // The value is dropped, but its two bits must be consumed or lfeon would be read from the wrong
  // place.
  if (l.acmod == 2) take(2);
  l.lfeon = take(1) != 0;
  return l;
}

std::vector<int16_t> decodeWithOurs(const std::vector<uint8_t>& data) {
  Ac3Decoder decoder;
  decoder.initialise();
  decoder.setQuiet(true);
  std::vector<int16_t> out;
  int16_t pcm[Ac3Decoder::outputBytes / 2];
  for (const Ac3FrameSpan& f : cutAc3Frames(data)) {
    decoder.decodeFrame(data.data() + f.offset, f.bytes, pcm);
    // Appends a full frame of output whatever decodeFrame reports, which keeps later frames
    // aligned in time with the reference.
    out.insert(out.end(), pcm, pcm + Ac3Decoder::outputBytes / 2);
  }
  return out;
}

bool decodeWithFfmpeg(const std::string& path, std::vector<float>* interleaved) {
  // The reference goes to a folder of its own, never beside the input (the
  // real samples live in the source tree).
  const std::string raw = makeTempDir("ac3-reference") + "/reference.f32";
  const std::string cmd = "ffmpeg -v error -y -drc_scale 0 -i '" + path + "' -f f32le -acodec pcm_f32le '" + raw + "'";
  if (runCommand(cmd) != 0) return false;
  const std::vector<uint8_t> bytes = readBytes(raw);
  interleaved->resize(bytes.size() / 4);
  if (!bytes.empty()) std::copy(bytes.begin(), bytes.begin() + long(interleaved->size() * 4),
                                reinterpret_cast<uint8_t*>(interleaved->data()));
  return !interleaved->empty();
}

std::vector<int16_t> referenceStereo(const std::vector<float>& x, const Ac3Layout& layout) {
  // Both tables already include the 0.4142 front gain: 0.2928 is 0.4142 x 0.7071. Front, centre
  // and surround at their highest then sum to 0.9998, just under full scale.
  static constexpr float kClev[4] = {0.2928f, 0.2468f, 0.2071f, 0.2468f};
  static constexpr float kSlev[4] = {0.2928f, 0.2071f, 0.0f, 0.2071f};
  const int nch = layout.channels();
  const size_t frames = x.size() / size_t(nch);
  // ffmpeg's order: FL FR FC LFE then the surround channels; LFE sits right
  // after the front channels (after FC when there is one).
  const bool hasCentre = layout.acmod == 3 || layout.acmod == 5 || layout.acmod == 7;
  const int lfeAt = layout.lfeon ? (layout.acmod == 1 ? 1 : (hasCentre ? 3 : 2)) : -1;
  // Maps a channel number counted without LFE to its interleaved column. In 3/2 with LFE, lfeAt is
  // 3, so channel 2 stays at 2 and channel 3 moves to 4.
  auto column = [&](int named) { return (lfeAt >= 0 && named >= lfeAt) ? named + 1 : named; };
  const float clev = kClev[layout.cmixlev], slev = kSlev[layout.surmixlev];
  std::vector<double> mix(frames * 2);
  for (size_t i = 0; i < frames; ++i) {
    const float* s = &x[i * size_t(nch)];
    auto c = [&](int named) { return double(s[column(named)]); };
    double l = 0, r = 0;
    switch (layout.acmod) {
      case 0: l = r = 0.7071f * c(0); break;
      case 1: l = r = 0.7071f * c(0); break;
      case 2: l = c(0); r = c(1); break;
      case 3: l = 0.4142f * c(0) + clev * c(2); r = 0.4142f * c(1) + clev * c(2); break;  // FL FR FC
      case 4: l = 0.4142f * c(0) + slev * c(2); r = 0.4142f * c(1) + slev * c(2); break;  // FL FR BC
      case 5:
        l = 0.4142f * c(0) + clev * c(2) + slev * c(3);
        r = 0.4142f * c(1) + clev * c(2) + slev * c(3);
        break;
      case 6: l = 0.4142f * c(0) + slev * c(2); r = 0.4142f * c(1) + slev * c(3); break;
      default:
        l = 0.4142f * c(0) + clev * c(2) + slev * c(3);
        r = 0.4142f * c(1) + clev * c(2) + slev * c(4);
        break;
    }
    mix[2 * i] = 2.0 * l;
    mix[2 * i + 1] = 2.0 * r;
  }
  std::vector<int16_t> out(mix.size());
  for (size_t b = 0; b + 512 <= mix.size(); b += 512) {
    // Starting at 1.0 means quiet blocks are not boosted; only louder ones are pulled down. A peak
    // of 2.0 gives a scale of 16383. Values after the last full block stay zero.
    double peak = 1.0;
    for (size_t i = b; i < b + 512; ++i) peak = std::max(peak, std::fabs(mix[i]));
    const double scale = 32766.0 / peak;
    for (size_t i = b; i < b + 512; ++i) out[i] = int16_t(std::trunc(mix[i] * scale));
  }
  return out;
}

double snrDb(const std::vector<int16_t>& ours, const std::vector<int16_t>& reference) {
  const size_t n = std::min(ours.size(), reference.size());
  double signal = 0, noise = 0;
  for (size_t i = 0; i < n; ++i) {
    const double d = double(ours[i]) - reference[i];
    signal += double(reference[i]) * reference[i];
    noise += d * d;
  }
  // Also covers an empty overlap, so a missing or silent reference fails a minimum-SNR check. An
  // exact match returns 200 instead of dividing by zero.
  if (signal == 0) return -INFINITY;
  return noise == 0 ? 200.0 : 10.0 * std::log10(signal / noise);
}

std::vector<uint8_t> withoutDither(const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out = data;
  Ac3Decoder decoder;
  decoder.initialise();
  decoder.setQuiet(true);
  int16_t pcm[Ac3Decoder::outputBytes / 2];
  for (const Ac3FrameSpan& f : cutAc3Frames(data)) {
    uint8_t* frame = out.data() + f.offset;
    // Decoding comes first because the block start bits are known only after the frame has been
    // parsed. Frames that fail the check are left unchanged.
    decoder.decodeFrame(frame, f.bytes, pcm);
    if (decoder.lastCheckFailed()) continue;
    const int nfchans = ac3ChannelCount(decoder.lastAcmod());
    for (int block = 0; block < 6; ++block) {
      const int first = decoder.lastBlockStartBit(block) + nfchans;  // after the blksw flags
      for (int ch = 0; ch < nfchans; ++ch) {
        const int bit = first + ch;
        // Bits count from the most significant end: bit 21 is in byte 2 with mask 0x04.
        frame[bit >> 3] &= uint8_t(~(0x80 >> (bit & 7)));
      }
    }
    // Must follow the last flag change, since the checksums cover the edited bits.
    fixAc3Crcs(frame, f.bytes);
  }
  return out;
}

}  // namespace quarn::test
