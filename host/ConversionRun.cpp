#include "host/ConversionRun.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <vector>

#include "host/CompileRecord.h"
#include "host/ConversionClock.h"
#include "host/DecodeAhead.h"
#include "host/HostSuites.h"
#include "host/PictureSource.h"
#include "host/RunDiagnostics.h"
#include "host/RunPipeline.h"
#include "host/RunAudio.h"
#include "host/SyncReport.h"
#include "host/Worker.h"
#include "postproc/Bitmap.h"
#include "postproc/PostProcess.h"
#include "settings/SettingsRules.h"
#include "postproc/ResizeEngine.h"
#include "video/VideoDecoder.h"
#include "video/engine/SliceThreads.h"

namespace quarn::host {

// Every output size the settings accept must fit the frame buffers.
static_assert(kMaxOutputWidth <= kMaxFrameWidth && kMaxOutputHeight <= kMaxFrameHeight);

PostProcessParams postProcessParamsOf(const ConversionSettings& settings, const PictureValues& v, double aspect) {
  PostProcessParams p{};
  p.keepAspect = settings.keepAspect;
  p.aspect = aspect;
  p.filterMode = settings.filterMode;
  p.outputWidth = v.outputWidth;
  p.outputHeight = v.outputHeight;
  p.cropOn = v.cropOn;
  p.cropTop = v.cropTop;
  p.cropHeight = v.cropHeight;
  p.cropLeft = v.cropLeft;
  p.cropWidth = v.cropWidth;
  p.letterboxOn = v.letterboxOn;
  p.letterboxTop = v.letterboxTop;
  p.letterboxBottom = v.letterboxBottom;
  p.letterboxLeft = v.letterboxLeft;
  p.letterboxRight = v.letterboxRight;
  return p;
}

class ConversionRun::Impl : public CallbackTarget {
public:
  Impl(ConversionSettings& settings, UiPort& ui) : settings_(settings), ui_(ui), plugins_(settings, ui) {
    fillHostRecord(hostRecord_);
  }

  ~Impl() override { shutdown(); }

  // ---- Worker thread ----
  void handle(WorkerCommand command) {
    switch (command) {
      case WorkerCommand::LoadPlugins: {
        LoadOutcome outcome = plugins_.load(pluginFolder_, &hostRecord_);
        std::lock_guard<std::mutex> lock(stateMutex_);
        loadOutcome_ = outcome;
        loaded_ = true;
        stateChanged_.notify_all();
        break;
      }
      case WorkerCommand::Compile: compile(); break;
      case WorkerCommand::Shutdown: plugins_.unload(); break;
    }
  }

  void compile() {
    std::string error;
    CompileInputs inputs;
    inputs.kind = plugins_.current();
    inputs.startup = &plugins_.startupRecord();
    inputs.settingsBlock = plugins_.currentSettingsBlock();
    inputs.frameWidth = frameWidth_;
    inputs.frameHeight = frameHeight_;
    inputs.frameLimit = runFrameLimit(settings_);
    frameLimit_.store(inputs.frameLimit);
    settings_.reserved8C = 0;
    bool built = buildCompileRecord(settings_, inputs, &record_, &error);
    framesDelivered().store(0);
    stopRequested_.store(false);
    QuarnCompileEntryFn entry = plugins_.currentEntry();
    int32_t result = kCompileNotCalled;
    if (!built) ui_.showWarning(error);
    else if (entry) result = entry(QUARN_SELECTOR_COMPILE, &hostRecord_, &record_, 0);
    endDecodeAhead();
    collectDamage();
    compileResult_.store(result);
    stopRequested_.store(true);
    std::lock_guard<std::mutex> lock(stateMutex_);
    runFinished_.store(true);
    stateChanged_.notify_all();
  }

  int32_t getFrame(int32_t frameNumber, void** pixelsOut, int32_t* rowSizeOut,
                   QuarnFrameStatusRecord* statusOut) override {
    if (pictures_) {
      // The picture comes from the producer thread while it runs, else it is
      // fetched and converted here; both do the same steps in the same order.
      // A frame post-processed ahead was the plug-in's until this call.
      if (outputReleasePending_) {
        outputReleasePending_ = false;
        decodeAhead_.release();
      }
      AheadFrame frame;
      const bool ahead = takeAheadFrame(&frame);
      if (!ahead) {
        frame.bitmap = lastDecoded_;
        frame.fetch = fetchPicture(clock_, *pictures_);
        frame.inputPositionBytes = pictures_->inputPositionBytes();
      }
      // After the last picture the frame shows the previous frame's picture;
      // the run goes on so while the decoded audio lasts.
      Bitmap* picture = frame.fetch.endOfStream ? lastDecoded_ : frame.bitmap;
      if (frame.fetch.endOfStream && !audioOutlastsVideo()) stopRequested_.store(true);
      lastFetch_ = frame.fetch;
      dropped_.fetch_add(frame.fetch.dropped);
      if (frame.fetch.held) held_.fetch_add(1);
      if (audio_) audio_->pace(frame.inputPositionBytes);
      inputPosition_.store(frame.inputPositionBytes);
      if (!ahead && !frame.fetch.endOfStream && !frame.fetch.repeatsPrevious) pictures_->convertInto(*picture);
      Bitmap* delivered = &outputFrame;
      if (ahead && frame.output) {  // post-processed ahead (from the same picture)
        delivered = frame.output;
        outputReleasePending_ = true;
      } else {
        applyPostProcess(picture, &outputFrame, &params_);
        if (ahead) decodeAhead_.release();
      }
      lastDecoded_ = picture;
      lastOutput_ = delivered;
      if (std::atomic_ref<int32_t>(settings_.showOutput).load() && frameView_) frameView_(*delivered);
    } else {
      stopRequested_.store(true);
    }
    worker_.pausePoint();
    const Bitmap& out = *lastOutput_;
    if (pixelsOut) *pixelsOut = out.pixels ? out.pixels + 4 * static_cast<ptrdiff_t>(out.startOffset) : nullptr;
    if (rowSizeOut) *rowSizeOut = frameWidth_ * 4;
    uint32_t delivered = static_cast<uint32_t>(framesDelivered().fetch_add(1)) + 1;
    int32_t status = (stopRequested_.load() || delivered > frameLimit_.load()) ? QUARN_FRAME_END : QUARN_FRAME_OK;
    if (pictures_) meter_.onFrame(lastFetch_, status == QUARN_FRAME_OK);
    if (statusOut) *statusOut = QuarnFrameStatusRecord{status, 0, 0, 0, frameNumber, 0};
    return status;
  }

  // Decoded audio goes on past the last picture: at least one more frame's
  // worth is still to come. The run then ends at the later of the two ends
  // (a whole-file run), or at its frame count when that comes first.
  bool audioOutlastsVideo() {
    if (!audio_ || settings_.audioMode != 2) return false;
    const int32_t bytes = record_.audioBytesPerFrame;
    return bytes > 0 && audio_->hasOutputAhead(bytes / 4);
  }

  // The producer starts with the first frame of a pipelined run and feeds
  // frames up to the one the frame limit answers with "end"; the frame
  // after the last one it made (a plug-in that asks on past the end) is
  // fetched here.
  bool takeAheadFrame(AheadFrame* frame) {
    if (aheadPlanned_) {
      aheadPlanned_ = false;
      DecodeAhead::Setup setup;
      setup.clock = &clock_;
      setup.source = pictures_;
      setup.bitmaps[0] = &decodedFrame;
      setup.bitmaps[1] = &aheadFrame_;
      setup.held = runThreads_ == 2 ? nullptr : heldPictures_;
      setup.maxFrames = uint64_t{frameLimit_.load()} + 1;
      if (aheadOutputReady_) {  // the resize too runs off the Worker
        setup.outputs[0] = &outputFrame;
        setup.outputs[1] = &aheadOutput_;
        setup.params = &params_;
        // pictures decoded on several threads leave the decoding thread time
        // for their colours; the second thread then only resizes
        setup.convertWhileDecoding = pictures_->decodingThreadsInUse() > 1;
        useResizeBands();
      }
      aheadTaking_ = decodeAhead_.start(setup);
    }
    if (aheadTaking_ && decodeAhead_.take(frame)) return true;
    aheadTaking_ = false;
    return false;
  }

  // The run's damage figures go into its sync report, once no thread
  // decodes any more.
  void collectDamage() {
    DamageSummary damage;
    damage.counted = true;
    if (pictures_) pictures_->addDamage(damage);
    if (audio_) audio_->addDamage(damage);
    meter_.setDamage(damage);
  }

  // The decoders report to the run's diagnostics while it goes (from the
  // start of a run to endRun).
  void connectDiagnostics(RunDiagnostics* d) {
    if (d == connected_) return;
    video::VideoEngine::setDiagnosticSink(d ? &RunDiagnostics::videoSink : nullptr, d);
    if (audio_) audio_->setDiagnostics(d);
    connected_ = d;
  }

  // End of the compile call: the producer is joined before anything else
  // may touch the decoder, and decodedFrame holds the last picture, as in a
  // run on the Worker thread alone.
  // Large output frames are resized in bands on threads of the run's own
  // (as many as the run's threads, at most four).
  void useResizeBands() {
    const int threads = runThreads_ == 0 ? video::VideoEngine::processorCount() : runThreads_;
    const int bands = std::min(threads, 4);
    if (bands < 2 || int64_t{frameWidth_} * frameHeight_ < kResizeBandPixels) return;
    setResizeBands(bands, [this](int n, const std::function<void(int)>& job) { resizeThreads_.run(n, job); });
  }

  void endDecodeAhead() {
    decodeAhead_.stop();
    setResizeBands(1, nullptr);
    aheadPlanned_ = aheadTaking_ = false;
    outputReleasePending_ = false;
    // outputFrame holds the last frame delivered, as in a run on the Worker alone
    if (lastOutput_ != &outputFrame && outputFrame.pixels && lastOutput_->pixels &&
        lastOutput_->imageSize == outputFrame.imageSize) {
      std::memcpy(outputFrame.pixels, lastOutput_->pixels, static_cast<size_t>(outputFrame.imageSize));
      outputFrame.startOffset = lastOutput_->startOffset;
    }
    lastOutput_ = &outputFrame;
    if (lastDecoded_ && lastDecoded_ != &decodedFrame && decodedFrame.pixels &&
        lastDecoded_->imageSize == decodedFrame.imageSize)
      std::memcpy(decodedFrame.pixels, lastDecoded_->pixels, static_cast<size_t>(decodedFrame.imageSize));
    lastDecoded_ = &decodedFrame;
  }

  int32_t getAudioBlip(int32_t blipNumber, int32_t* sizeOut, void*** handleOut) override {
    const int32_t bytes = record_.audioBytesPerFrame;
    if (sizeOut) *sizeOut = bytes;
    if (blipNumber > lastBlip_) {
      const int16_t* pcm = nullptr;
      // Only a decoding source is read; otherwise the plug-in gets silence.
      if (audio_ && settings_.audioMode == 2 && bytes > 0) pcm = audio_->readOutput(bytes / 4);
      audioPointer_ = const_cast<int16_t*>(pcm ? pcm : silence_.data());
      meter_.onAudio(bytes / 4);
    }
    if (!audioPointer_) audioPointer_ = silence_.data();
    lastBlip_ = blipNumber;
    if (handleOut) *handleOut = &audioPointer_;
    return 0;
  }

  int32_t blipMaxBytes() override { return record_.audioBytesPerFrame; }

  // ---- UI thread ----
  LoadOutcome startWorker(const std::string& folder) {
    if (worker_.running()) return loadOutcome_;
    pluginFolder_ = folder;
    bindCallbacks(&ui_, this);
    worker_.start([this](WorkerCommand c) { handle(c); });
    std::unique_lock<std::mutex> lock(stateMutex_);
    stateChanged_.wait(lock, [this] { return loaded_; });
    return loadOutcome_;
  }

  StartResult startConversion(const RunInput& input) {
    if (!worker_.running() || !loaded_ || loadOutcome_ == LoadOutcome::NoPlugin) return StartResult::NoWorker;
    if (!runFinished_.load()) return StartResult::AlreadyRunning;
    ownedPictures_.reset();
    PictureSource* pictures = input.pictures;
    if (!pictures && input.video) {
      ownedPictures_ = std::make_unique<VideoDecoderPictures>(*input.video);
      pictures = ownedPictures_.get();
    }
    if (!pictures) return StartResult::NoInput;

    // Values that fail the rule set never reach the pipeline.
    PictureValues values = pictureValuesOf(settings_);
    if (!applyPictureRules(values)) {
      showMessage(ui_, 5);
      return StartResult::InvalidPictureSettings;
    }
    std::string name = host::outputFileName(settings_, plugins_.current());
    if (name.size() > QUARN_OUTPUT_NAME_MAX_CHARS) {
      ui_.showWarning("The output file name \"" + name +
                      "\" is longer than 255 characters. Choose a shorter name in the Files options.");
      return StartResult::OutputNameTooLong;
    }
    if (!setupRunPipeline(settings_, values, *pictures, &params_)) {
      showMessage(ui_, 5);
      return StartResult::InvalidPictureSettings;
    }
    frameWidth_ = postProcessFrameWidth(params_);
    frameHeight_ = postProcessFrameHeight(params_);
    aheadPlanned_ = prepareAheadFrame();
    aheadTaking_ = false;
    lastDecoded_ = &decodedFrame;
    aheadOutputReady_ = aheadPlanned_ && prepareAheadOutput();
    outputReleasePending_ = false;
    lastOutput_ = &outputFrame;
    clock_.start(framePeriodTicks(settings_.timeBaseNumerator, settings_.timeBaseDenominator));
    lastBlip_ = 0;
    audioPointer_ = nullptr;
    dropped_.store(0);
    held_.store(0);
    pictures_ = pictures;
    audio_ = input.audio;
    connectDiagnostics(diagnostics_);
    startPosition_ = input.startPositionBytes;
    pictures->seek(input.startPositionBytes);
    if (audio_) audio_->seek(input.startPositionBytes);
    pictures->resetDecoding(settings_.idctChoice);
    // one thread stays one thread; otherwise the pictures' slices are
    // decoded on runThreads_ threads (0: one per processor)
    pictures->setDecodingThreads(runThreads_ == 1 ? 1 : runThreads_);
    if (audio_) audio_->startMode(settings_);
    audioClock_.audio = audio_;
    meter_.start(clock_.periodTicks, audio_ && settings_.audioMode == 2 ? &audioClock_ : nullptr,
                 settings_.sampleRate);
    silence_.assign(static_cast<std::size_t>(
                        audioBytesPerFrame(settings_.sampleRate, settings_.timeBaseNumerator,
                                           settings_.timeBaseDenominator) / 2 + 2),
                    0);
    inputPosition_.store(pictures->inputPositionBytes());
    inputSize_.store(pictures->inputSizeBytes());
    stopRequested_.store(false);
    compileResult_.store(kCompileSucceeded);
    runFinished_.store(false);
    worker_.post(WorkerCommand::Compile);
    return StartResult::Started;
  }

  static constexpr std::size_t kAheadAlignment = 64;
  struct AlignedDelete {
    void operator()(uint8_t* p) const { ::operator delete(p, std::align_val_t{kAheadAlignment}); }
  };

  // A second bitmap with first's geometry, so that what is set up for one
  // works for either; its buffer is allocated when first needed and kept.
  static bool prepareSecond(const Bitmap& first, std::unique_ptr<uint8_t, AlignedDelete>& buffer, Bitmap& second) {
    if (!first.pixels || first.imageSize <= 0 || static_cast<size_t>(first.imageSize) > kFrameBufferBytes)
      return false;
    if (!buffer) {
      buffer.reset(static_cast<uint8_t*>(::operator new(kFrameBufferBytes, std::align_val_t{kAheadAlignment}, std::nothrow)));
      if (!buffer) return false;
    }
    second.initBuffer(buffer.get(), first.width, first.height, first.bitsPerPixel);
    return second.pitch == first.pitch && second.imageSize == first.imageSize;
  }

  // The second decoded-frame bitmap of a pipelined run.
  bool prepareAheadFrame() { return runThreads_ != 1 && prepareSecond(decodedFrame, aheadBuffer_, aheadFrame_); }

  // The second output bitmap of a run that post-processes ahead (all but
  // --threads 1 and 2).
  bool prepareAheadOutput() {
    return runThreads_ != 1 && runThreads_ != 2 && prepareSecond(outputFrame, aheadOutputBuffer_, aheadOutput_);
  }

  void waitRunFinished() {
    std::unique_lock<std::mutex> lock(stateMutex_);
    stateChanged_.wait(lock, [this] { return runFinished_.load(); });
  }

  bool waitRunFinishedFor(int ms) {
    std::unique_lock<std::mutex> lock(stateMutex_);
    return stateChanged_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return runFinished_.load(); });
  }

  void endRun() {
    if (!runFinished_.load()) return;
    connectDiagnostics(nullptr);
    if (audio_) audio_->stop();
    if (pictures_) endPostProcess();
    audio_ = nullptr;
    pictures_ = nullptr;
  }

  RunProgress progress() const {
    RunProgress p;
    p.framesDelivered = static_cast<uint32_t>(std::atomic_ref<int32_t>(settings_.framesDelivered).load());
    p.frameLimit = frameLimit_.load();
    p.runFinished = runFinished_.load();
    p.pauseRequested = worker_.pauseRequested();
    p.pausedInGetFrame = worker_.pausedInGetFrame();
    p.stopRequested = stopRequested_.load();
    p.inputPositionBytes = inputPosition_.load();
    p.inputSizeBytes = inputSize_.load();
    p.startPositionBytes = startPosition_;
    p.outputWidth = frameWidth_;
    p.outputHeight = frameHeight_;
    p.framesDropped = dropped_.load();
    p.framesHeld = held_.load();
    p.compileResult = compileResult_.load();
    return p;
  }

  bool setPriority(int index) {
    const bool applied = setThreadPriorityIndex(worker_.nativeThreadId(), index);
    if (applied) decodeAhead_.requestPriority(index);
    return applied;
  }

  void shutdown() {
    if (!worker_.running()) return;
    stopRequested_.store(true);
    worker_.resume();
    waitRunFinished();
    worker_.post(WorkerCommand::Shutdown);
    worker_.join();
    bindCallbacks(nullptr, nullptr);
    // A run not wound up by endRun: the engine must not keep the sink.
    if (connected_) video::VideoEngine::setDiagnosticSink(nullptr, nullptr);
    connected_ = nullptr;
  }

  std::atomic_ref<int32_t> framesDelivered() { return std::atomic_ref<int32_t>(settings_.framesDelivered); }

  ConversionSettings& settings_;
  UiPort& ui_;
  PluginHost plugins_;
  Worker worker_;
  QuarnHostRecord hostRecord_{};
  QuarnCompileRecord record_{};
  std::string pluginFolder_;

  std::mutex stateMutex_;
  std::condition_variable stateChanged_;
  bool loaded_ = false;
  LoadOutcome loadOutcome_ = LoadOutcome::NoPlugin;

  // Run state.
  std::atomic<bool> stopRequested_{false};
  std::atomic<bool> runFinished_{true};
  std::atomic<uint32_t> frameLimit_{0};
  std::atomic<int64_t> inputPosition_{0};
  std::atomic<int64_t> inputSize_{0};
  std::atomic<uint32_t> dropped_{0};
  std::atomic<uint32_t> held_{0};
  std::atomic<int32_t> compileResult_{kCompileSucceeded};
  RunDiagnostics* diagnostics_ = nullptr;  // UI thread, between runs
  RunDiagnostics* connected_ = nullptr;    // the one the decoders report to
  int64_t startPosition_ = 0;
  // The sync report: fed on the Worker thread, read once the run finished.
  struct RunAudioClock : AudioClock {
    RunAudio* audio = nullptr;
    bool sourceTicksAtOutput(int64_t n, int64_t* ticks) override {
      return audio && audio->sourceTicksAtOutput(n, ticks);
    }
  };
  RunAudioClock audioClock_;
  SyncMeter meter_;
  FetchResult lastFetch_;
  ConversionClock clock_;
  PostProcessParams params_;
  int32_t frameWidth_ = 0, frameHeight_ = 0;
  PictureSource* pictures_ = nullptr;
  std::unique_ptr<PictureSource> ownedPictures_;
  RunAudio* audio_ = nullptr;
  int32_t lastBlip_ = 0;
  void* audioPointer_ = nullptr;  // handed out by address (the audio handle)
  std::vector<int16_t> silence_;
  std::function<void(const Bitmap&)> frameView_;

  // Decoding ahead. runThreads_ is the switch (UI thread, between runs);
  // the rest belongs to the Worker thread during a run (heldPictures_ to
  // the run's threads while they go).
  int runThreads_ = 0;
  std::unique_ptr<HeldPicture> heldPictures_[2];
  std::unique_ptr<uint8_t, AlignedDelete> aheadBuffer_;
  Bitmap aheadFrame_;
  DecodeAhead decodeAhead_;
  bool aheadPlanned_ = false;  // the run's first GetFrame starts the producer
  bool aheadTaking_ = false;   // frames come from the producer
  Bitmap* lastDecoded_ = &decodedFrame;  // the bitmap of the last frame
  // Post-processing ahead (threads 0 and 3 on): the second output bitmap,
  // the output last handed to the plug-in, and whether its frame is still
  // to be released to the producer.
  std::unique_ptr<uint8_t, AlignedDelete> aheadOutputBuffer_;
  static constexpr int64_t kResizeBandPixels = 640 * 480;  // smaller frames resize on one thread
  video::SliceThreads resizeThreads_;
  Bitmap aheadOutput_;
  bool aheadOutputReady_ = false;
  Bitmap* lastOutput_ = &outputFrame;
  bool outputReleasePending_ = false;
};

ConversionRun::ConversionRun(ConversionSettings& settings, UiPort& ui)
    : impl_(std::make_unique<Impl>(settings, ui)) {}
ConversionRun::~ConversionRun() = default;

LoadOutcome ConversionRun::startWorker(const std::string& folder) { return impl_->startWorker(folder); }
const PluginHost& ConversionRun::plugins() const { return impl_->plugins_; }

bool ConversionRun::selectOutput(OutputKind kind) {
  if (!impl_->runFinished_.load()) return false;
  return impl_->plugins_.select(kind);
}

OutputKind ConversionRun::currentOutput() const { return impl_->plugins_.current(); }

void ConversionRun::editPluginSettings() {
  if (impl_->runFinished_.load()) impl_->plugins_.editSettings(&impl_->hostRecord_);
}

bool ConversionRun::applySettingsText(const std::string& text, std::string* error) {
  if (!impl_->runFinished_.load()) {
    if (error) *error = "A conversion is running";
    return false;
  }
  return impl_->plugins_.parseSettingsText(&impl_->hostRecord_, text, error);
}

StartResult ConversionRun::startConversion(const RunInput& input) { return impl_->startConversion(input); }
std::string ConversionRun::outputFileName() const {
  return host::outputFileName(impl_->settings_, impl_->plugins_.current());
}
bool ConversionRun::runFinished() const { return impl_->runFinished_.load(); }
void ConversionRun::waitRunFinished() { impl_->waitRunFinished(); }
bool ConversionRun::waitRunFinishedFor(int ms) { return impl_->waitRunFinishedFor(ms); }
void ConversionRun::requestPause() { impl_->worker_.requestPause(); }
void ConversionRun::resume() { impl_->worker_.resume(); }
void ConversionRun::cancel() { impl_->stopRequested_.store(true); }
void ConversionRun::setShowOutput(bool on) {
  std::atomic_ref<int32_t>(impl_->settings_.showOutput).store(on ? 1 : 0);
}
bool ConversionRun::setPriority(int index) { return impl_->setPriority(index); }
bool ConversionRun::setRunThreads(int threads) {
  if (!impl_->runFinished_.load() || threads < 0) return false;
  impl_->runThreads_ = threads;
  return true;
}
int ConversionRun::runThreads() const { return impl_->runThreads_; }
bool ConversionRun::setDiagnostics(RunDiagnostics* diagnostics) {
  if (!impl_->runFinished_.load()) return false;
  impl_->diagnostics_ = diagnostics;
  return true;
}
void ConversionRun::setFrameView(std::function<void(const Bitmap&)> view) {
  if (impl_->runFinished_.load()) impl_->frameView_ = std::move(view);
}
RunProgress ConversionRun::progress() const { return impl_->progress(); }
SyncReport ConversionRun::syncReport() const {
  if (!impl_->runFinished_.load()) return SyncReport{};
  return impl_->meter_.report();
}
void ConversionRun::endRun() { impl_->endRun(); }

bool ConversionRun::describeOutput(const ConversionSettings& runSettings, QuarnOutputDescription* out,
                                   std::string* error) {
  *out = QuarnOutputDescription{};
  if (!impl_->runFinished_.load()) {
    if (error) *error = "A conversion is running";
    return false;
  }
  PictureValues values = pictureValuesOf(runSettings);
  if (!applyPictureRules(values)) {
    if (error) *error = messageText(5) ? messageText(5) : "The picture settings are not valid";
    return false;
  }
  const PostProcessParams params = postProcessParamsOf(runSettings, values, 0.75);
  CompileInputs inputs;
  inputs.kind = impl_->plugins_.current();
  inputs.startup = &impl_->plugins_.startupRecord();
  inputs.settingsBlock = impl_->plugins_.currentSettingsBlock();
  inputs.frameWidth = postProcessFrameWidth(params);
  inputs.frameHeight = postProcessFrameHeight(params);
  inputs.frameLimit = runFrameLimit(runSettings);
  QuarnCompileRecord record{};
  if (!buildCompileRecord(runSettings, inputs, &record, error)) return false;
  return impl_->plugins_.describeOutput(&impl_->hostRecord_, record, out, error);
}

bool ConversionRun::trialEncode(PictureSource& pictures, int64_t startPositionBytes, uint32_t frames,
                                const std::string& outputBase, std::string* fileName) {
  if (!impl_->runFinished_.load() || outputBase.size() >= sizeof impl_->settings_.videoOutputName) return false;
  ConversionSettings& s = impl_->settings_;
  const auto saved = std::make_unique<ConversionSettings>(s);
  s.audioMode = 0;
  s.compileWholeFile = 0;
  s.framesToCompile = static_cast<int32_t>(frames);
  s.showOutput = 0;
  std::memset(s.videoOutputName, 0, sizeof s.videoOutputName);
  std::memcpy(s.videoOutputName, outputBase.data(), outputBase.size());
  RunInput input;
  input.pictures = &pictures;
  input.startPositionBytes = startPositionBytes;
  const bool started = impl_->startConversion(input) == StartResult::Started;
  if (started) {
    impl_->waitRunFinished();
    impl_->endRun();
  }
  if (fileName) *fileName = outputFileName();
  const bool ok = started && !impl_->compileResult_.load();
  s = *saved;
  return ok;
}
void ConversionRun::shutdown() { impl_->shutdown(); }

}  // namespace quarn::host
