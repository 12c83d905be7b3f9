// One output file written with FFmpeg's encoders and muxers: a video stream
// fed with the host's bottom-up 32-bit frames and, optionally, an audio
// stream fed with 16-bit stereo PCM. Both output plug-ins are thin adapters
// around this class.
//
// Threads: one Encoder is used by one thread (the host's Worker thread).
// Unless one encoder thread is asked for (threads = 1), the encoding and
// writing run on a thread of the Encoder's own, so that the caller prepares
// the next frame meanwhile; writeFrame and writeAudio only convert or copy
// what they are lent, and a failure there shows at a later call or at close.
// Ownership: the Encoder owns every FFmpeg object and the open file; close()
// (or the destructor) finishes and closes the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace quarn::plugins {

struct EncoderConfig {
  std::string path;       // output file, created or truncated
  std::string muxer;      // FFmpeg muxer name: "avi", "mpeg", "dvd", "mpeg1video", ...

  // Video.
  std::string videoCodec;  // FFmpeg encoder name: "mpeg1video", "mpeg4", "libx264", ...
  int width = 0;           // output frame size in pixels
  int height = 0;
  int rateNum = 25;        // frame rate as a fraction (the run's time base), e.g. 30000/1001
  int rateDen = 1;
  int64_t videoBitsPerSecond = 0;  // 0: constant quality (videoQuality) instead of a bit rate
  int videoQuality = 0;    // qscale 1..31, or the CRF for libx264; used when the bit rate is 0
  int gopFrames = 0;       // 0: the encoder's default
  int bFrames = -1;        // -1: the encoder's default
  int threads = 0;         // encoder threads, 0: automatic (by picture size for the MPEG codecs, else FFmpeg's choice); 1: everything on the caller's thread
  std::string pixelFormat; // encoder pixel format by FFmpeg's name; empty: chosen per codec
  bool dvdVideo = false;   // MPEG-2 with the DVD's rate and buffer limits

  // Audio (16-bit stereo PCM in, interleaved).
  bool audio = false;
  std::string audioCodec;        // "pcm_s16le", "mp2", "ac3"
  int inputSampleRate = 0;       // rate of the PCM handed to writeAudio, Hz
  int outputSampleRate = 0;      // 0: as the input when the codec takes it
  int64_t audioBitsPerSecond = 0;  // 0: the codec's default (ignored for PCM)
};

class Encoder {
public:
  Encoder();
  ~Encoder();
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;

  // Sets up the encoders, creates the file and writes the header. On failure
  // everything opened so far is released and error() says why.
  bool open(const EncoderConfig& config);

  // One frame, rows bottom-up, 4 bytes a pixel (B, G, R, unused), at the
  // configured size. firstRow is the row stored first in memory (the bottom
  // row of the picture); rowBytes its distance to the next row up. The frame
  // is read in place and not kept.
  bool writeFrame(const uint8_t* firstRow, int rowBytes);

  // 16-bit signed stereo PCM, interleaved, at the input sample rate.
  bool writeAudio(const int16_t* pcm, size_t bytes);

  // Drains the encoders, writes the trailer and closes the file. Safe to call
  // more than once and after a failure (the file written so far is closed).
  bool close();

  bool isOpen() const;
  const std::string& error() const;
  int64_t framesWritten() const;

private:
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace quarn::plugins
