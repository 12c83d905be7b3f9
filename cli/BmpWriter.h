// Writes 32-bit pixels (bytes B, G, R, X) as an uncompressed bottom-up
// Windows bitmap file that any image viewer opens.
#pragma once

#include <cstdint>
#include <string>

namespace quarn::cli {

// bottomRow points at the picture's bottom row; rows go upwards pitchBytes
// apart (pitchBytes >= 4 x width). The X byte is written as 0. Returns false
// and a message in *error when the file cannot be written.
bool writeBmp32(const std::string& path, const uint8_t* bottomRow, int width, int height,
                int pitchBytes, std::string* error);

}  // namespace quarn::cli
