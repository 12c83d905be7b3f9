/*
 * Writes a 32-bit picture as an uncompressed bottom-up BMP, building the header byte by byte and
 * then writing row after row. Failures return false, with a reason if the caller passed an error
 * string.
 */
#include "cli/BmpWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace quarn::cli {

namespace {
// Stores the low byte first whatever the host's byte order; put32 relies on this for both halves.
void put16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void put32(uint8_t* p, uint32_t v) {
  put16(p, v & 0xFFFF);
  put16(p + 2, v >> 16);
}
}  // namespace

bool writeBmp32(const std::string& path, const uint8_t* bottomRow, int width, int height,
                int pitchBytes, std::string* error) {
  // Also refuses a negative pitch, so rows must lie upwards in memory from the bottom one.
  if (!bottomRow || width <= 0 || height <= 0 || pitchBytes < 4 * width) {
    if (error) *error = "no picture to write";
    return false;
  }
  const uint32_t rowBytes = 4u * uint32_t(width);
  // For 720x576 a row is 2880 bytes, the image 1658880 and the file 1658934. Four-byte pixels need
  // no row padding.
  const uint32_t imageBytes = rowBytes * uint32_t(height);
  // BITMAPFILEHEADER (14 bytes) + BITMAPINFOHEADER (40 bytes), little-endian.
  uint8_t header[54] = {};
  header[0] = 'B';
  header[1] = 'M';
  put32(header + 2, 54 + imageBytes);  // bfSize
  put32(header + 10, 54);              // bfOffBits
  put32(header + 14, 40);              // biSize
  put32(header + 18, uint32_t(width));
  put32(header + 22, uint32_t(height));  // positive: bottom-up
  put16(header + 26, 1);                 // biPlanes
  put16(header + 28, 32);                // biBitCount
  put32(header + 30, 0);                 // BI_RGB
  put32(header + 34, imageBytes);
  put32(header + 38, 2835);  // 72 dpi
  put32(header + 42, 2835);

  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    if (error) *error = "cannot create " + path + ": " + std::strerror(errno);
    return false;
  }
  bool ok = std::fwrite(header, 1, sizeof header, f) == sizeof header;
  std::vector<uint8_t> row(rowBytes);
  for (int r = 0; ok && r < height; ++r) {
    // Works on a copy so that clearing the fourth byte of each pixel leaves the caller's picture
    // alone.
    std::memcpy(row.data(), bottomRow + int64_t(r) * pitchBytes, rowBytes);
    for (uint32_t i = 3; i < rowBytes; i += 4) row[i] = 0;
    ok = std::fwrite(row.data(), 1, rowBytes, f) == rowBytes;
  }
  // fclose stands first so that the file is closed even after a failed write.
  ok = (std::fclose(f) == 0) && ok;
  if (!ok && error) *error = "cannot write " + path;
  return ok;
}

}  // namespace quarn::cli
