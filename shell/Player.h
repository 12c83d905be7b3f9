// The preview player without its dialog: plays the opened input on a
// playback thread, post-processed exactly as a conversion would hand each
// picture on, and chooses where the next conversion starts (the Session's
// start position) by a slider position of 0-1000.
//
// The playback thread decodes the next picture, copies the audio up to the
// video's file position in "Direct stream copy" mode, converts and
// post-processes the picture into outputFrame, waits for the picture's time
// when "Normal speed" is on, and hands the frame to the frame sink. At the
// end of the input it tells the end notice and ends; the dialog answers
// with stop(), as if Stop had been pressed.
//
// Stopping asks the thread to end (the decoder's stopRequested and a wake-up
// of the pacing wait) and waits at most waitBoundMs (5,000) for it. A
// thread that outlives the wait is never raced: the player stays Stopping,
// refuses every command, and finishPending() completes the stop (or the
// reposition that asked for it) once the thread has ended. The decoder, the
// audio and the pipeline are touched only while no thread runs.
//
// Ownership: the session and the settings are the caller's and must outlive
// the player; the player uses the session's decoder and audio object and the
// process-wide frames decodedFrame and outputFrame, and owns the pipeline
// between open() and close(). Threads: every member is for the UI thread,
// except that facts() and playId() may also be read by the frame sink. The
// frame sink and the end notice run on the playback thread; they must not
// call back into the player's commands or wait for the UI thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "postproc/PostProcess.h"
#include "settings/ConversionSettings.h"

namespace quarn {

class Bitmap;
class Session;
class VideoDecoderPictures;

// What the dialog shows, as of the picture handed on last (or, with no
// thread running, of the decoder now).
struct PlayerFacts {
  int scrMilliseconds = 0;       // SCR of the latest pack read ("File time:")
  std::string volumeName;        // the volume being read ("File:")
  int64_t inputPositionBytes = 0;
  int64_t inputSizeBytes = 0;
  std::string sizeText, codedRateText, measuredRateText, aspectText, bitrateText, structureText;
  // The playback that handed on the latest picture (see Player::playId),
  // that picture's presentation time (27 MHz ticks, 0 at the first pack read
  // after the position) and how many pictures it has handed on.
  uint64_t playId = 0;
  int64_t picturePtsTicks = 0;
  uint64_t picturesShown = 0;
};

// The dialog's texts for the facts.
struct PlayerTexts {
  std::string fileTime;     // "h:mm:ss"
  std::string file;
  std::string totalSize;    // "%d Mbytes"
  std::string videoSize, fps, detectedFps, aspect, bitrate, structure;
};
PlayerTexts playerTexts(const PlayerFacts& facts);

// Slider position 0-1000 of a byte position: trunc(position / size x 1000).
int sliderPositionOf(int64_t positionBytes, int64_t sizeBytes);
// Start position of a slider position: trunc(size x (p x 0.001)).
int64_t startPositionOf(int sliderPosition, int64_t sizeBytes);

class Player {
public:
  static constexpr int sliderMaximum = 1000;
  static constexpr int defaultWaitBoundMs = 5000;

  enum class State { Closed, Idle, Playing, Stopping };
  enum class OpenResult { Opened, NoInput, InvalidPictureSettings };
  enum class StopResult { Stopped, StillRunning, NotPlaying };
  enum class RepositionResult { Playing, StillRunning, Ignored };

  // Called on the playback thread with each post-processed frame (the
  // frame handed on starts at pixels + 4 x startOffset, bottom row first,
  // rows of width x 4 bytes); valid during the call only.
  using FrameSink = std::function<void(const Bitmap& frame)>;
  // Called on the playback thread when it has reached the end of the input
  // and is about to end; the argument is that playback's playId. Hand it to
  // endNoticeIsCurrent on the UI thread.
  using EndNotice = std::function<void(uint64_t playId)>;

  Player(Session& session, ConversionSettings& settings);
  ~Player();  // close()
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  // The dialog opens: the decoder and the audio are put at the start
  // position and the pipeline is set up from the settings (values the rule
  // set or the pipeline refuses: InvalidPictureSettings, the caller shows
  // message 5). Afterwards frameWidth x frameHeight is the size of the frames
  // handed on.
  OpenResult open();
  int frameWidth() const;
  int frameHeight() const;

  // Set while no thread runs.
  void setFrameSink(FrameSink sink) { sink_ = std::move(sink); }
  void setEndNotice(EndNotice notice) { endNotice_ = std::move(notice); }
  // "Normal speed": pictures paced to their times (default) or back to back
  // at decoding speed. Any time, also while playing.
  void setNormalSpeed(bool on) { normalSpeed_.store(on); }
  bool normalSpeed() const { return normalSpeed_.load(); }
  // The bound of the stop and picture waits (tests shorten it).
  void setWaitBoundMs(int ms) { waitBoundMs_ = ms; }

  // Play from where the decoder is: restart decoding with the settings'
  // iDCT, start the direct copy in "Direct stream copy" mode, start the
  // thread. False unless Idle.
  bool play();
  // Stop: ends the thread (bounded wait) and the direct copy. StillRunning:
  // the thread outlived the wait, see finishPending.
  StopResult stop();
  // "Seek first": start position 0, decoder and audio put there. False
  // unless Idle.
  bool seekFirst();
  // The same at a byte position (a clock break picked from the time line),
  // clamped to the input. False unless Idle.
  bool seekTo(int64_t positionBytes);
  // The slider released at p: stop, start position = startPositionOf(p),
  // decoder and audio put there, play on, and wait (bounded) until the
  // first picture there has been handed on or the thread has ended.
  // Ignored while a reposition is still in progress (seeking()) or when
  // not open.
  RepositionResult reposition(int sliderPosition);
  // While Stopping: completes the stop or the reposition once the thread
  // has ended. True when nothing is pending any more.
  bool finishPending();
  // The end notice with this id concerns the current playback, whose thread
  // has ended at the end of the input: the caller stops as if Stop had been
  // pressed. False for a notice that a stop or reposition has overtaken.
  bool endNoticeIsCurrent(uint64_t playId) const;
  // Exit: stops a running thread, waiting as long as it takes, and releases
  // the pipeline. The start position stays.
  void close();

  State state() const { return state_; }
  bool seeking() const { return seeking_; }
  // Identifies the playback thread started last (1, 2, ...); 0 before the
  // first.
  uint64_t playId() const { return playId_.load(); }
  PlayerFacts facts() const;
  // Time of the stream at a slider position (the SCR of the first pack
  // there), milliseconds; -1 when there is none. Reads the input through a
  // reader of its own, so it works while the thread plays.
  int sliderTimeMs(int sliderPosition);

private:
  void threadMain(uint64_t id);
  // Waits until the picture is due; false when a stop came meanwhile.
  bool waitUntilDue(class PlaybackPacer& pacer, int64_t ptsTicks);
  void publishFacts(uint64_t id, int64_t ptsTicks, bool shown);
  PlayerFacts decoderFacts() const;
  void startThread();
  // Asks the thread to end and waits at most the bound; true when it ended
  // (it is joined then).
  bool endThread(int boundMs);
  void finishStop();
  void positionAt(int64_t positionBytes);
  bool startPlayback();
  bool directCopy() const;

  enum class Pending { None, Stop, Reposition };

  Session& session_;
  ConversionSettings& settings_;
  std::unique_ptr<VideoDecoderPictures> pictures_;
  PostProcessParams params_;
  State state_ = State::Closed;
  Pending pending_ = Pending::None;
  int pendingSlider_ = 0;
  bool seeking_ = false;
  bool copying_ = false;  // the direct copy runs alongside the thread
  int waitBoundMs_ = defaultWaitBoundMs;
  FrameSink sink_;
  EndNotice endNotice_;
  std::atomic<bool> normalSpeed_{true};
  std::atomic<uint64_t> playId_{0};
  class PackClock;
  std::unique_ptr<PackClock> clock_;

  std::thread thread_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  // Guarded by mutex_.
  bool stopRequested_ = false;
  bool finished_ = true;
  bool endOfInput_ = false;
  bool pictureShown_ = false;
  PlayerFacts facts_;
};

}  // namespace quarn
