/*
 * Decoding with MpaDecoder and rewriting the mode both walk the stream through one frame scanner,
 * so they agree on where frames lie. The ffmpeg side asks ffprobe for the channel count and reads
 * the PCM back from a raw file. The SNR then compares the two outputs, ours as stereo pairs and
 * the reference with its own channel count.
 */
#include "MpaOracleSupport.h"

#include <cmath>

#include "Ac3OracleSupport.h"
#include "audio/MpaDecoder.h"
#include "audio/MpaHeader.h"
#include "support/Samples.h"

namespace quarn::test {
namespace {

// Calls visit(offset, header) for each frame of an elementary stream,
// found by sync word and header length.
template <class Visit>
void forEachFrame(const std::vector<uint8_t>& data, Visit visit) {
  size_t pos = 0;
  while (pos + 4 <= data.size()) {
    MpaHeader h;
    // A rejected header or a frame running past the end moves the search by one byte. An accepted
    // frame is skipped whole, so sync patterns inside it are not tried.
    if (!parseMpaHeader(&data[pos], &h) || pos + size_t(h.frameBytes) > data.size()) {
      ++pos;
      continue;
    }
    visit(pos, h);
    pos += size_t(h.frameBytes);
  }
}

}  // namespace

std::vector<int16_t> decodeMpaWithOurs(const std::vector<uint8_t>& data, int* frames) {
  MpaDecoder decoder;
  std::vector<int16_t> out;
  std::vector<int16_t> pcm(2 * MpaDecoder::maxSampleFrames);
  int count = 0;
  forEachFrame(data, [&](size_t pos, const MpaHeader& h) {
    const int n = decoder.decodeFrame(&data[pos], uint32_t(h.frameBytes), pcm.data());
    // n counts stereo pairs, hence twice as many values.
    out.insert(out.end(), pcm.begin(), pcm.begin() + 2 * n);
    ++count;
  });
  if (frames) *frames = count;
  return out;
}

std::vector<int16_t> decodeMpaWithFfmpeg(const std::string& path, int* channels) {
  const std::string dir = makeTempDir("mpa-reference");
  const std::string raw = dir + "/reference.s16";
  std::string probe;
  runCommand("ffprobe -v error -show_entries stream=channels -of csv=p=0 '" + path + "'", &probe);
  *channels = std::atoi(probe.c_str());
  std::vector<int16_t> pcm;
  if (runCommand("ffmpeg -v error -y -i '" + path + "' -f s16le -acodec pcm_s16le '" + raw + "'") != 0) return pcm;
  const std::vector<uint8_t> bytes = readBytes(raw);
  pcm.resize(bytes.size() / 2);
  // The low byte comes first, and the cast restores the sign: FE FF becomes -2.
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = int16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
  return pcm;
}

double channelSnrDb(const std::vector<int16_t>& ours, int oursChannel, const std::vector<int16_t>& ref,
                    int refChannels, int refChannel) {
  const size_t frames = std::min(ours.size() / 2, ref.size() / size_t(refChannels));
  double signal = 0, noise = 0;
  for (size_t i = 0; i < frames; ++i) {
    const double r = ref[i * size_t(refChannels) + size_t(refChannel)];
    const double d = ours[2 * i + size_t(oursChannel)] - r;
    signal += r * r;
    noise += d * d;
  }
  // Avoids dividing by zero; an empty common length also ends here.
  if (noise == 0) return 200;
  return 10 * std::log10(signal / noise);
}

void setMpaMode(std::vector<uint8_t>& data, int mode) {
  forEachFrame(data, [&](size_t pos, const MpaHeader&) {
    // The mode is the top two bits of the fourth byte: 0x04 with mode 2 becomes 0x84. The scanner
    // has already parsed this header, so the edit can't change its step.
    data[pos + 3] = uint8_t((data[pos + 3] & 0x3F) | mode << 6);
  });
}

}  // namespace quarn::test
