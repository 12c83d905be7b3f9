/*
 * Plays the session's video on one background thread at a time, while UI-thread commands start,
 * stop and move it. open() must succeed before play() or reposition() do anything; startPlayback()
 * then launches threadMain(), which decodes, post-processes, paces, publishes facts and calls the
 * sink for each picture. Both sides share the flags and facts_ under mutex_ and wake each other
 * through changed_. Commands move the decoder only after endThread() has joined the thread; if
 * that times out, state_ stays Stopping until finishPending() completes the work.
 */
#include "shell/Player.h"

#include <algorithm>

#include <chrono>

#include "audio/AudioSource.h"
#include "host/PictureSource.h"
#include "host/RunAudio.h"
#include "host/RunPipeline.h"
#include "input/PacketReader.h"
#include "postproc/Bitmap.h"
#include "settings/SettingsRules.h"
#include "shell/PlaybackPacer.h"
#include "shell/ProgressModel.h"
#include "shell/Session.h"
#include "video/VideoDecoder.h"

namespace quarn {

PlayerTexts playerTexts(const PlayerFacts& f) {
  PlayerTexts t;
  t.fileTime = formatDuration(f.scrMilliseconds > 0 ? static_cast<uint32_t>(f.scrMilliseconds) : 0u);
  t.file = f.volumeName;
  // Integer division drops the fraction: 734,003,200 bytes give "700 Mbytes", and anything below
  // 1,048,576 gives 0.
  t.totalSize = std::to_string(f.inputSizeBytes / 1048576) + " Mbytes";
  t.videoSize = f.sizeText;
  t.fps = f.codedRateText;
  t.detectedFps = f.measuredRateText;
  t.aspect = f.aspectText;
  t.bitrate = f.bitrateText;
  t.structure = f.structureText;
  return t;
}

// An empty input or a position at or before the start gives 0, which also avoids dividing by zero;
// a position past the end is held at 1000.
int sliderPositionOf(int64_t position, int64_t size) {
  if (size <= 0 || position <= 0) return 0;
  const int p = static_cast<int>(static_cast<double>(position) / static_cast<double>(size) * 1000.0);
  return p > Player::sliderMaximum ? Player::sliderMaximum : p;
}

// Slider 250 on 2,000,000 bytes gives 500,000. Slider 1000 gives the size itself, whereas seekTo()
// stops at the last byte.
int64_t startPositionOf(int sliderPosition, int64_t size) {
  if (sliderPosition < 0) sliderPosition = 0;
  if (sliderPosition > Player::sliderMaximum) sliderPosition = Player::sliderMaximum;
  return static_cast<int64_t>(static_cast<double>(size) * (sliderPosition * 0.001));
}

Player::Player(Session& session, ConversionSettings& settings) : session_(session), settings_(settings) {}

Player::~Player() { close(); }

// ---------------------------------------------------------------- UI thread

Player::OpenResult Player::open() {
  // A second open() sets nothing up again, so changed picture settings take effect only after
  // close().
  if (state_ != State::Closed) return OpenResult::Opened;
  VideoDecoder* video = session_.video();
  if (!video) return OpenResult::NoInput;
  PictureValues values = pictureValuesOf(settings_);
  if (!applyPictureRules(values)) return OpenResult::InvalidPictureSettings;
  pictures_ = std::make_unique<VideoDecoderPictures>(*video);
  positionAt(session_.startPosition());
  if (!host::setupRunPipeline(settings_, values, *pictures_, &params_)) {
    // The state is still Closed here and close() returns at once in that state, so the pictures
    // are released on the spot.
    pictures_.reset();
    return OpenResult::InvalidPictureSettings;
  }
  state_ = State::Idle;
  return OpenResult::Opened;
}

int Player::frameWidth() const { return postProcessFrameWidth(params_); }
int Player::frameHeight() const { return postProcessFrameHeight(params_); }

bool Player::directCopy() const {
  return session_.audio() && settings_.audioMode == static_cast<int32_t>(AudioMode::DirectCopy);
}

// Video and audio go to the same byte so that they stay together. No playback thread may be
// running.
void Player::positionAt(int64_t position) {
  pictures_->seek(position);
  if (session_.audio()) session_.audio()->seek(position);
}

bool Player::startPlayback() {
  pictures_->resetDecoding(settings_.idctChoice);
  // Settled before the thread starts, because threadMain() reads copying_ without the lock and
  // finishStop() relies on it later.
  copying_ = directCopy();
  if (copying_) {
    // Only the copy: a conversion's other audio modes have no part in
    // playback, and the stored settings stay as they are.
    ConversionSettings copy = settings_;
    session_.audio()->startMode(copy);
  }
  startThread();
  return true;
}

bool Player::play() {
  if (state_ != State::Idle) return false;
  return startPlayback();
}

// The flags are cleared before the thread exists; otherwise a wait on finished_ or pictureShown_
// could be satisfied by the previous playback. The new id makes end notices of earlier playbacks
// stale.
void Player::startThread() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopRequested_ = false;
    finished_ = false;
    endOfInput_ = false;
    pictureShown_ = false;
  }
  const uint64_t id = playId_.load() + 1;
  playId_.store(id);
  state_ = State::Playing;
  thread_ = std::thread([this, id] { threadMain(id); });
}

// A negative bound waits without limit and 0 only polls. On a timeout both stop requests stay set,
// so the thread still ends later and a further call can join it.
bool Player::endThread(int boundMs) {
  if (!thread_.joinable()) return true;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopRequested_ = true;
  }
  // Two requests are needed: this one reaches the decoder, while stopRequested_ with the
  // notification ends the pacing wait.
  session_.video()->stopRequested.store(true);
  changed_.notify_all();
  std::unique_lock<std::mutex> lock(mutex_);
  const bool ended = boundMs < 0 ? (changed_.wait(lock, [this] { return finished_; }), true)
                                 : changed_.wait_for(lock, std::chrono::milliseconds(boundMs),
                                                     [this] { return finished_; });
  // finished_ is set before the end notice runs, so join() may still wait for that callback,
  // outside the bound. Keeping the mutex would deadlock if the callback read facts().
  lock.unlock();
  if (!ended) return false;
  thread_.join();
  // The request may have come after the thread's last decode; the next user
  // of the decoder starts clean.
  session_.video()->stopRequested.store(false);
  return true;
}

// Call only after the thread is joined. Repeating it is harmless, since copying_ is cleared with
// the first audio stop.
void Player::finishStop() {
  if (copying_) session_.audio()->stop();
  copying_ = false;
  state_ = State::Idle;
}

Player::StopResult Player::stop() {
  if (state_ != State::Playing) return StopResult::NotPlaying;
  // A thread that reached the end of the input by itself leaves the state at Playing; endThread()
  // then finds finished_ set and just joins it.
  if (!endThread(waitBoundMs_)) {
    state_ = State::Stopping;
    pending_ = Pending::Stop;
    return StopResult::StillRunning;
  }
  finishStop();
  return StopResult::Stopped;
}

bool Player::seekFirst() { return seekTo(0); }

bool Player::seekTo(int64_t positionBytes) {
  if (state_ != State::Idle) return false;
  const int64_t size = pictures_->inputSizeBytes();
  // With a size of 1,000 the highest position is 999; an empty input gives 0.
  const int64_t position = std::clamp<int64_t>(positionBytes, 0, size > 0 ? size - 1 : 0);
  session_.setStartPosition(position);
  positionAt(position);
  return true;
}

Player::RepositionResult Player::reposition(int sliderPosition) {
  if (seeking_ || state_ == State::Closed || state_ == State::Stopping) return RepositionResult::Ignored;
  // Stays set when StillRunning is returned, so further slider moves are ignored until
  // finishPending() or close() clears it.
  seeking_ = true;
  if (state_ == State::Playing && !endThread(waitBoundMs_)) {
    state_ = State::Stopping;
    pending_ = Pending::Reposition;
    pendingSlider_ = sliderPosition;
    return RepositionResult::StillRunning;
  }
  finishStop();
  const int64_t start = startPositionOf(sliderPosition, pictures_->inputSizeBytes());
  session_.setStartPosition(start);
  positionAt(start);
  startPlayback();
  // The first picture at the new position is on its way to the screen
  // before the slider is given back (or the input has ended there).
  {
    std::unique_lock<std::mutex> lock(mutex_);
    // The result is not examined: Playing is returned even if the wait runs out before a picture
    // arrives.
    changed_.wait_for(lock, std::chrono::milliseconds(waitBoundMs_),
                      [this] { return pictureShown_ || finished_; });
  }
  seeking_ = false;
  return RepositionResult::Playing;
}

bool Player::finishPending() {
  if (state_ != State::Stopping) return true;
  if (!endThread(0)) return false;
  const Pending pending = pending_;
  pending_ = Pending::None;
  state_ = State::Playing;  // the thread has ended; finish as a stop does
  if (pending == Pending::Reposition) {
    // Both seeking_ and the Stopping state would make reposition() return Ignored, so both are
    // changed first. With the thread already joined, the repeated call goes straight on to the new
    // position.
    seeking_ = false;
    reposition(pendingSlider_);
  } else {
    finishStop();
  }
  return state_ != State::Stopping;
}

bool Player::endNoticeIsCurrent(uint64_t id) const {
  if (state_ != State::Playing || id != playId_.load()) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  return finished_ && endOfInput_;
}

void Player::close() {
  if (state_ == State::Closed) return;
  // The thread must be joined before the pipeline and pictures_ are released, as it uses both for
  // each picture.
  endThread(-1);
  if (copying_) finishStop();
  pending_ = Pending::None;
  seeking_ = false;
  endPostProcess();
  pictures_.reset();
  state_ = State::Closed;
}

PlayerFacts Player::decoderFacts() const {
  PlayerFacts f;
  const VideoDecoder* video = session_.video();
  if (!video) return f;
  f.scrMilliseconds = video->scrMilliseconds();
  f.volumeName = video->inputVolumeName();
  f.inputPositionBytes = video->inputPosition();
  f.inputSizeBytes = video->inputSize();
  f.sizeText = video->sizeText();
  f.codedRateText = video->codedRateText();
  f.measuredRateText = video->measuredRateText();
  f.aspectText = video->aspectText();
  f.bitrateText = video->bitrateText();
  f.structureText = video->structureText();
  return f;
}

PlayerFacts Player::facts() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Once the thread has ended (or before one ran) the decoder is read
  // directly; a running thread publishes what it read after each picture.
  if (finished_) {
    PlayerFacts f = decoderFacts();
    // The decoder does not know these three values, so they are carried over from the last
    // publication.
    f.playId = facts_.playId;
    f.picturePtsTicks = facts_.picturePtsTicks;
    f.picturesShown = facts_.picturesShown;
    return f;
  }
  return facts_;
}

// A reader of its own on the input that tells the SCR of the first pack at
// or after a byte position.
class Player::PackClock : public PacketReader {
public:
  int millisecondsAt(int64_t position) {
    if (!input() || !input()->seek(position) || !seekNextPack()) return -1;
    const uint8_t* payload = nullptr;
    PacketInfo info;
    if (readPacket(&payload, &info) == 0 || !info.newPack) return -1;
    // SCR ticks run at 27 MHz, so 2,700,000 ticks give 100 ms.
    return static_cast<int>(currentScr() / 27000);
  }
};

int Player::sliderTimeMs(int sliderPosition) {
  if (!pictures_) return -1;
  if (!clock_) {
    clock_ = std::make_unique<PackClock>();
    if (!clock_->openFile(session_.fileName().c_str())) {
      clock_.reset();
      return -1;
    }
  }
  return clock_->millisecondsAt(startPositionOf(sliderPosition, clock_->input()->totalSize()));
}

// ---------------------------------------------------------------- playback thread

void Player::publishFacts(uint64_t id, int64_t pts, bool shown) {
  PlayerFacts f = decoderFacts();
  std::lock_guard<std::mutex> lock(mutex_);
  // The count restarts with each playback: if the previous one showed 40 pictures, the first
  // picture of the next gives 1. A call without a picture keeps the last time and adds nothing.
  const bool samePlay = facts_.playId == id;
  f.playId = id;
  f.picturePtsTicks = shown ? pts : facts_.picturePtsTicks;
  f.picturesShown = (samePlay ? facts_.picturesShown : 0) + (shown ? 1 : 0);
  facts_ = std::move(f);
}

bool Player::waitUntilDue(PlaybackPacer& pacer, int64_t pts) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!normalSpeed_.load()) {
    // Forgetting the anchor lets pacing start afresh from the next picture when normal speed is
    // switched back on.
    pacer.reset();
    return !stopRequested_;
  }
  const PlaybackPacer::Clock::time_point due = pacer.due(pts, PlaybackPacer::Clock::now());
  // wait_until returns the predicate's value, so a stop gives false and an elapsed due time gives
  // true.
  return !changed_.wait_until(lock, due, [this] { return stopRequested_; });
}

void Player::threadMain(uint64_t id) {
  VideoDecoder& video = *session_.video();
  RunAudio* audio = copying_ ? session_.audio() : nullptr;
  PlaybackPacer pacer;
  bool endOfInput = false;
  for (;;) {
    int64_t pts = 0;
    if (!pictures_->nextPicture(&pts)) {
      endOfInput = video.takeStatus() == VideoDecoder::statusEndOfStream;
      break;
    }
    if (audio) audio->pace(video.inputPosition());
    pictures_->convertInto(decodedFrame);
    applyPostProcess(&decodedFrame, &outputFrame, &params_);
    // A stop during the wait drops the picture: it is neither counted nor handed to the sink.
    if (!waitUntilDue(pacer, pts)) break;
    // Published before the sink runs, so a sink that reads facts() sees the values of the frame it
    // holds.
    publishFacts(id, pts, true);
    if (sink_) sink_(outputFrame);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      pictureShown_ = true;
    }
    changed_.notify_all();
  }
  publishFacts(id, 0, false);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // From here on facts() reads the decoder directly on the caller's thread, so this thread must
    // not touch the decoder after setting the flag. The end notice follows, so
    // endNoticeIsCurrent() can already confirm it.
    finished_ = true;
    endOfInput_ = endOfInput;
  }
  changed_.notify_all();
  if (endOfInput && endNotice_) endNotice_(id);
}

}  // namespace quarn
