#include "cli/WavWriter.h"

namespace quarn::cli {
namespace {

void put16(std::FILE* f, uint32_t v) {
  const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
  std::fwrite(b, 1, 2, f);
}

void put32(std::FILE* f, uint32_t v) {
  put16(f, v & 0xFFFF);
  put16(f, v >> 16);
}

}  // namespace

void writeWavHeader(std::FILE* f, int rateHz, uint32_t dataBytes) {
  std::fwrite("RIFF", 1, 4, f);
  put32(f, 36 + dataBytes);
  std::fwrite("WAVEfmt ", 1, 8, f);
  put32(f, 16);  // fmt chunk size
  put16(f, 1);   // PCM
  put16(f, 2);   // channels
  put32(f, static_cast<uint32_t>(rateHz));
  put32(f, static_cast<uint32_t>(rateHz) * 4);  // bytes per second
  put16(f, 4);                                  // block size
  put16(f, 16);                                 // bits per sample
  std::fwrite("data", 1, 4, f);
  put32(f, dataBytes);
}

}  // namespace quarn::cli
