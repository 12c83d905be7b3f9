/*
 * Connects the plug-ins' C callbacks to the host heap, the bound UI port and the bound run, and
 * gathers them in constant tables. The callbacks receive no context argument, so the two
 * process-wide pointers set by bindCallbacks are their only way to the current port and run. They
 * load these pointers afresh on each call; without a run, audio comes back empty and GetFrame
 * reports the end.
 */
#include "host/HostSuites.h"

#include <atomic>
#include <cstdio>
#include <string>

#include "host/HostHeap.h"

namespace quarn::host {

namespace {

// A callback loads the pointer once into a local, so the null test and the call use the same
// value. The atomics do not keep the objects alive: unbind before destroying either one.
std::atomic<UiPort*> boundUi{nullptr};
std::atomic<CallbackTarget*> boundTarget{nullptr};

void notice(const std::string& text) {
  if (UiPort* ui = boundUi.load()) ui->showNotice(text);
}

void trace(const char* line) {
  if (UiPort* ui = boundUi.load()) ui->trace(line);
}

// ---- ClassDataSuite, VideoSuite extras, ProgressSuite: notices ----
int32_t SetClassData(int32_t, void*) { notice("SetClassData"); return 0; }
int32_t GetClassData(int32_t) { notice("GetClassData"); return 0; }
int32_t GetFrameInfo(int32_t, void*) { notice("GetFrameInfo"); return 0; }
int32_t HistogramInit(void**) { notice("HistogramInit"); return 0; }
void HistogramFree(void*) { notice("HistogramFree"); }
int32_t HistogramProcessPixels(void*, const void*, int32_t) { notice("HistogramProcessPixels"); return 0; }
int32_t HistogramToPalette(void*, void**, int32_t) { notice("HistogramToPalette"); return 0; }
void HistogramDisposePalette(void*) { notice("HistogramDisposePalette"); }
void HistogramReducePixels(void*, void*, const void*, void*, int32_t) { notice("HistogramReducePixels"); }

void setProgressStrFunc(const char* name, int32_t id) {
  char line[300];
  std::snprintf(line, sizeof line, "setProgressStrFunc. Name:%.200s ID:%d\n", name ? name : "(null)", id);
  (void)line;  // formatted and dropped: nothing is shown
}

int32_t updateProgressFunc(int32_t frameNumber) {
  char text[64];
  std::snprintf(text, sizeof text, "updateProgressFunc, frame %d", frameNumber);
  notice(text);
  return 0;
}

// ---- MemorySuite ----
void* newPtr(int32_t sizeBytes) {
  void* block = heapAllocate(sizeBytes);
  char line[96];
  std::snprintf(line, sizeof line, "newPtr. Size:%d Pointer:%p\n", sizeBytes, block);
  // Traced after the allocation so that the line can show the result; a failed allocation is
  // traced too and returned as null.
  trace(line);
  return block;
}

void* setPtrSize(void* block, int32_t newSizeBytes) {
  notice("setPtrSize");
  return heapResize(block, newSizeBytes);
}

int32_t getPtrSize(void* block) {
  notice("getPtrSize");
  int64_t size = heapBlockSize(block);
  // Clamped because a plain cast could turn a large size negative: 3,000,000,000 bytes are
  // reported as 2,147,483,647.
  return size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
}

void disposePtr(void* block) {
  std::printf("disposePtr. Pointer:%p\n", block);
  std::fflush(stdout);
  heapFree(block);
}

// ---- AudioSuite, VideoSuite: the run ----
int32_t GetAudioBlip(int32_t blipNumber, int32_t, int32_t* sizeBytesOut, int32_t, void*** handleOut) {
  CallbackTarget* target = boundTarget.load();
  if (!target) {
    // Clearing the outputs gives the plug-in a zero-length blip and a null handle instead of stale
    // values.
    if (sizeBytesOut) *sizeBytesOut = 0;
    if (handleOut) *handleOut = nullptr;
    return 0;
  }
  return target->getAudioBlip(blipNumber, sizeBytesOut, handleOut);
}

int32_t GetBlipMax(int32_t id) {
  std::printf("GetBlipMax. ID:%d\n", id);
  std::fflush(stdout);
  CallbackTarget* target = boundTarget.load();
  return target ? target->blipMaxBytes() : 0;
}

int32_t GetFrame(int32_t frameNumber, void** pixelsOut, int32_t* rowSizeBytesOut,
                 QuarnFrameStatusRecord* statusOut, int32_t, int32_t) {
  CallbackTarget* target = boundTarget.load();
  if (!target) {
    // Only the status record is written here. The pixel and row-size outputs keep their old
    // contents, so a caller must check the status before using them.
    if (statusOut) *statusOut = QuarnFrameStatusRecord{QUARN_FRAME_END, 0, 0, 0, frameNumber, 0};
    return QUARN_FRAME_END;
  }
  return target->getFrame(frameNumber, pixelsOut, rowSizeBytesOut, statusOut);
}

const QuarnClassDataSuite kClassDataSuite = {SetClassData, GetClassData};
const QuarnAudioSuite kAudioSuite = {GetAudioBlip, GetBlipMax};
const QuarnVideoSuite kVideoSuite = {GetFrame,           GetFrameInfo,           HistogramInit,
                                     HistogramFree,      HistogramProcessPixels, HistogramToPalette,
                                     HistogramDisposePalette, HistogramReducePixels};
const QuarnMemorySuite kMemorySuite = {newPtr, setPtrSize, getPtrSize, disposePtr};
const QuarnProgressSuite kProgressSuite = {setProgressStrFunc, updateProgressFunc};
// The entries are positional and must follow the field order of QuarnHostSuites.
const QuarnHostSuites kSuites = {&kClassDataSuite, &kAudioSuite, &kVideoSuite,
                                 nullptr,          &kMemorySuite, &kProgressSuite};

}  // namespace

void bindCallbacks(UiPort* ui, CallbackTarget* target) {
  // These are two separate stores, so a callback running between them would see the new port with
  // the old run. Binding therefore has to happen while no plug-in can call.
  boundUi.store(ui);
  boundTarget.store(target);
}

const QuarnHostSuites* hostSuites() { return &kSuites; }

void fillHostRecord(QuarnHostRecord& record) {
  record.version = 1;
  record.suites = &kSuites;
}

}  // namespace quarn::host
