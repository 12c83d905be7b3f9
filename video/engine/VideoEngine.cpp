/*
 * Most calls here pass straight through to one process-wide EngineState, reached by the pointer
 * s_, so the engine object itself holds no data. The rest prepare that state between streams:
 * attaching a source drops the old stores and pending flags, parseHeaders carries out a postponed
 * resize first, and prepareIdct readies the transform before pictures are decoded. No call takes a
 * lock, so one thread has to drive them all.
 */
#include "video/engine/VideoEngine.h"

#include <sched.h>

#include <cstdlib>
#include <thread>

#include "video/engine/Diagnostics.h"
#include "video/engine/Dsp.h"
#include "video/engine/EngineState.h"
#include "video/engine/ThreadedPicture.h"

namespace quarn::video {

// The state is never deleted, so destructors that run at process exit can still reach it.
EngineState& engineState() {
  static EngineState* state = new EngineState();  // lives for the whole process
  return *state;
}

VideoEngine& VideoEngine::instance() {
  static VideoEngine engine;
  return engine;
}

VideoEngine::VideoEngine() : s_(&engineState()) {}
VideoEngine::~VideoEngine() = default;

void VideoEngine::attachSource(PacketReader* reader, int streamId, PacketInfo* info) {
  // a new source starts without frame stores and without pending state
  releaseFrameStores();
  if (reader) s_->allocationFailed = false;  // detaching keeps the last verdict readable
  // Without this the next parseHeaders would allocate stores for the previous source's picture
  // size.
  s_->resizePending = false;
  s_->secondField = false;
  s_->bits.attach(reader, streamId);
  s_->info = info;
}

void VideoEngine::setSystemLayerParsing(bool on) { s_->bits.setSystemLayer(on); }
bool VideoEngine::systemLayerParsing() const { return s_->bits.systemLayer(); }
void VideoEngine::initBitBuffer() { s_->bits.reset(); }
void VideoEngine::nextStartCode() { s_->bits.nextStartCode(); }
uint32_t VideoEngine::showBits32() { return s_->bits.show32(); }
// Counts outside 1..32 are ignored and consume nothing.
void VideoEngine::skipBits(int bits) {
  if (bits < 1 || bits > 32) return;
  s_->bits.ensure32();
  s_->bits.skip(bits);
}
const PacketInfo& VideoEngine::lastPacketInfo() const { return s_->bits.lastInfo(); }
bool VideoEngine::atEndOfInput() const { return s_->bits.atEndOfInput(); }

int VideoEngine::parseHeaders() {
  EngineState& s = *s_;
  // The resize waits until this call so that the caller can still output the old sequence's last
  // frame from the old stores after the 0. A failed allocation does not stop the parsing; it shows
  // in allocationFailed().
  if (s.resizePending) allocateFrameStores();
  return video::parseHeaders(s);
}

void VideoEngine::setObserver(EngineObserver* observer) { s_->observer = observer; }
const SequenceState& VideoEngine::sequence() const { return s_->seq; }
const GopState& VideoEngine::gop() const { return s_->gop; }
const PictureState& VideoEngine::picture() const { return s_->pic; }
int VideoEngine::codedWidth() const { return s_->currentGeometry().codedWidth; }
int VideoEngine::codedHeight() const { return s_->currentGeometry().codedHeight; }
bool VideoEngine::secondFieldPending() const { return s_->secondField; }
const OutputPicture& VideoEngine::outputPicture() const { return s_->output; }
DamageCounts VideoEngine::damageCounts() const { return s_->damage; }

bool VideoEngine::buildClipTable() {
  EngineState& s = *s_;
  if (s.clipTable) return true;
  s.clipTable = static_cast<uint8_t*>(std::malloc(1024));
  if (!s.clipTable) {
    diagError("Clip[] malloc failed\n");
    return false;
  }
  // Entry i holds the value i - 384 limited to 0..255, so a lookup has to add 384 to its value.
  // Index 484 gives 100, indexes 0 to 384 give 0, and 1023 (value 639) gives 255.
  for (int i = 0; i < 1024; ++i) {
    int v = i - 384;
    s.clipTable[i] = uint8_t(v < 0 ? 0 : (v > 255 ? 255 : v));
  }
  return true;
}

void VideoEngine::releaseClipTable() {
  std::free(s_->clipTable);
  // The null lets buildClipTable build the table again and makes a second release harmless.
  s_->clipTable = nullptr;
}

void VideoEngine::prepareIdct(int type) {
  EngineState& s = *s_;
  s.idctType = type;
  // Type 1 needs no table built here, and unknown types are stored as they are.
  if (type == 2) prepareChenWang();
  if (type == 3) prepareReferenceIdct();
  (void)dsp();  // choose the SIMD routines now rather than inside a picture
  s.secondField = false;  // a restart never continues a field pair
}

int VideoEngine::idctType() const { return s_->idctType; }

// Processors this process may run on (a taskset or a container's share),
// else all of the machine's.
int VideoEngine::processorCount() {
  cpu_set_t set;
  // The call fails when the kernel's processor mask is larger than cpu_set_t; the count then comes
  // from hardware_concurrency, which may itself be 0 when unknown.
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  const int all = int(std::thread::hardware_concurrency());
  return all > 0 ? all : 1;
}

void VideoEngine::setSliceThreads(int threads) {
  constexpr int most = 64;
  if (threads <= 0) threads = processorCount();
  // The limit applies to the automatic count too: 0 on a machine with 96 processors stores 64.
  s_->sliceThreads = threads < 1 ? 1 : (threads > most ? most : threads);
}

int VideoEngine::sliceThreads() const { return s_->sliceThreads; }
int VideoEngine::pictureThreads() const {
  // With the default minimum of 2000, 1920x1088 has 120 * 68 = 8160 macroblocks and uses the slice
  // threads, while 720x576 has 45 * 36 = 1620 and stays on one.
  const bool large = s_->storesReady && s_->stores.mbWidth * s_->stores.mbHeight >= threadedPictureMinimum();
  return large ? s_->sliceThreads : 1;
}
std::vector<int64_t> VideoEngine::sliceThreadIds() const { return video::sliceThreadIds(*s_); }

// A new decoder must not see the headers of the stream decoded before it.
void VideoEngine::resetHeaderState() {
  // attachSource leaves these values alone, so changing the source does not by itself forget the
  // old headers.
  s_->seq = SequenceState{};
  s_->gop = GopState{};
  s_->pic = PictureState{};
  s_->scalableMode = -1;
}

}  // namespace quarn::video
