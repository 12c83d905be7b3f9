// The MPEG-1/MPEG-2 video decoder bound to one video stream (0xE0-0xEF) of an
// input. It opens the input a second time through its own PacketReader,
// learns the stream's facts (size, rates, aspect, bit rate, structure) when it
// is built, is positioned by byte offset and delivers pictures one at a time
// in display order with presentation times on the reader's continuous 27 MHz
// time base.
//
// Ownership and threads: the decoding engine keeps its working state in
// process-wide storage, so at most one VideoDecoder exists at a time; create()
// refuses a second one. The owner (the shell) creates and destroys it on one
// thread; decoding (seekTo, resetDecoding, decodeNextFrame, frameDescriptor,
// convertFrameToBitmap) runs on one thread at a time. Only stopRequested may
// be written from another thread while a decodeNextFrame runs.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "input/PacketReader.h"
#include "video/FrameTime.h"
#include "video/FrameTimeline.h"
#include "video/engine/VideoEngine.h"

namespace quarn {

class VideoDecoder : public PacketReader, private video::EngineObserver {
public:
  // Largest picture the decoder accepts: frame stores and the colour
  // conversion are sized for high-definition program streams.
  static constexpr int maxWidth = 1920;
  static constexpr int maxHeight = 1088;
  static constexpr int64_t maxBitmapBytes = int64_t{maxWidth} * maxHeight * 4;

  enum Status : int { statusNone = 0, statusEndOfStream = 1, statusStopped = 2 };
  enum IdctType : int { idctMmx = 1, idctFastInteger = 2, idctReference = 3 };
  enum class State { Start, InSequence, AfterSequenceEnd };

  // Builds a decoder on the file (a single file or the first volume of a DVD
  // title set) for the video stream id, reads its first headers and measures
  // its frame rate. Returns null and a message in *error when the decoder is
  // unusable: another decoder exists ("A video decoder is already open"), the
  // file cannot be opened ("Cannot open the input file"), no picture header
  // follows the first sequence header ("No picture found in video stream
  // 0x%X"), or the picture is larger than maxWidth x maxHeight. On success the
  // decoder is positioned at byte 0; call resetDecoding before decoding.
  static std::unique_ptr<VideoDecoder> create(const std::string& path, int streamId,
                                              std::string* error = nullptr);
  // The same on an input that is already open (a file or memory). The
  // decoder borrows it: the caller keeps it alive until the decoder is gone.
  static std::unique_ptr<VideoDecoder> create(InputFile* input, int streamId,
                                              std::string* error = nullptr);
  // True while a decoder exists.
  static bool exists();

  ~VideoDecoder() override;

  // ---- stream facts (recomputed by updateStreamInfo) ----
  int streamId() const { return streamId_; }
  int width() const { return width_; }    // coded width: horizontal_size to whole macroblocks
  int height() const { return height_; }  // coded height (multiple of 32 for interlaced MPEG-2)
  int horizontalSize() const;             // horizontal_size of the sequence header
  int verticalSize() const;               // vertical_size of the sequence header
  double codedRate() const { return codedRate_; }        // frames/s from frame_rate_code
  double codedPeriod() const { return codedPeriod_; }    // seconds
  double measuredRate() const { return measuredRate_; }  // frames/s measured from time stamps
  int detectedRateIndex() const { return detectedRateIndex_; }  // 0-8, nearest standard rate
  double detectedPeriod() const { return detectedPeriod_; }     // seconds
  double displayAspect() const { return displayAspect_; }       // height / width shown (0.75 = 4:3)
  const std::string& sizeText() const { return sizeText_; }
  const std::string& codedRateText() const { return codedRateText_; }
  const std::string& measuredRateText() const { return measuredRateText_; }
  const std::string& aspectText() const { return aspectText_; }
  const std::string& bitrateText() const { return bitrateText_; }
  const std::string& structureText() const { return structureText_; }
  // SCR of the latest pack read, milliseconds; refreshed by decodeNextFrame.
  int scrMilliseconds() const { return scrMilliseconds_; }

  // Recomputes the facts and texts from the latest headers.
  void updateStreamInfo();
  // Index 1-8 of the standard rate nearest to rate; 0 for a rate that is not
  // a number. Ties keep the lower index.
  static int nearestRateIndex(double rate);
  // Rate table and names by frame_rate_code (0-15).
  static double rateOfCode(int frameRateCode);
  static const char* rateName(int frameRateCode);

  // ---- input ----
  int64_t inputPosition() const;        // bytes read so far (tell of the input)
  int64_t inputSize() const;            // total bytes of the input
  const char* inputVolumeName() const;  // file name of the volume being read

  // Why the last decodeNextFrame returned false (Status); cleared by reading.
  int takeStatus();

  // ---- positioning and delivery ----
  // Positions the input at a byte offset and restarts the time base; the
  // first packet of the stream at or after the position is read at once.
  void seekTo(int64_t positionBytes);
  // Restarts decoding with an inverse-DCT choice (IdctType). Does not move
  // the input. After a seek away from byte 0, the first picture delivered is
  // the first one of the second GOP (a closed GOP met first is delivered from
  // its start).
  void resetDecoding(int idctType);
  // Threads that decode the slices of each large picture (above a PAL DVD's
  // size): 1, the default, decodes on the calling thread alone, 0 takes one
  // per processor. The pictures are the same for every count.
  void setDecodingThreads(int threads);
  // Kernel ids of those threads started so far (besides the caller).
  std::vector<int64_t> decodingThreadIds() const;
  // Threads that decode this stream's pictures (1 for pictures up to a
  // DVD's size).
  int decodingThreadsInUse() const;
  // Delivers the next picture in display order: true when frameDescriptor()
  // describes one (true always comes with a valid descriptor). At the end of
  // a sequence the last reference picture is delivered with *time left
  // unchanged (the caller keeps the previous time), unless it was decoded
  // without a GOP header since a seek. False at the end of the stream
  // (status 1) or when stopRequested was set (status 2). A running call
  // finishes its picture; the stop is seen at the next call.
  bool decodeNextFrame(FrameTime* time);
  // Set from any thread to make the next decodeNextFrame return false with
  // status 2. Cleared by resetDecoding.
  std::atomic<bool> stopRequested{false};

  const FrameDescriptor& frameDescriptor() const { return descriptor_; }

  // Converts the described picture into 32-bit B, G, R, X pixels, bottom-up:
  // the picture's top row goes to the last of `rows` destination rows, each
  // `pitchBytes` apart (at least 4 x the picture width). All `rows` rows of
  // min(pitchBytes / 4, store width) pixels are written: rows beyond the
  // picture come from the store's padding macroblocks, rows beyond the store
  // are black. Returns false and writes nothing for an empty descriptor, a
  // picture larger than maxWidth x maxHeight or a destination too small.
  // The arithmetic follows the process-wide MMX flag (colourUsesMmx()).
  bool convertFrameToBitmap(const FrameDescriptor& frame, uint8_t* pixels, int pitchBytes,
                            int rows) const;

  // ---- state for inspection (tests, player) ----
  State state() const { return state_; }
  int idctType() const { return idctType_; }
  const FrameTimeline& timeline() const { return timeline_; }

private:
  explicit VideoDecoder(int streamId);
  bool construct(const std::string* path, InputFile* input, std::string* error);
  void startReading(int64_t positionBytes);
  void measureFrameRate();
  bool decodeAndDeliver(int sequenceFrame, FrameTime* time);
  void fillDescriptor();

  int parseHeaders(bool decoding);

  // EngineObserver: the delivery bookkeeping follows the header parser.
  void onGopHeader() override;
  bool allowOutput() override;

  video::VideoEngine& engine_;

  int streamId_ = 0xE0;
  int width_ = 0;
  int height_ = 0;
  double codedRate_ = 0.0;
  double codedPeriod_ = 0.0;
  double measuredRate_ = 0.0;
  int detectedRateIndex_ = 0;
  double detectedPeriod_ = 0.0;
  double displayAspect_ = 0.0;
  std::string sizeText_, codedRateText_, measuredRateText_, aspectText_, bitrateText_,
      structureText_;
  int scrMilliseconds_ = 0;

  int idctType_ = 0;
  int status_ = statusNone;
  State state_ = State::Start;
  int bitstreamFrame_ = 0;
  int sequenceFrame_ = 0;
  PacketInfo info_{};
  FrameDescriptor descriptor_{};
  FrameTimeline timeline_;
  bool secondField_ = false;       // the picture parsed last is the second field of a pair
  bool expectSecondField_ = false; // (while only parsing) the last picture was a first field
  bool pairAllowed_ = true;        // output decision of the current field pair
};

}  // namespace quarn
