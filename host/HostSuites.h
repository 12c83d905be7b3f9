// The callback tables handed to the output plug-ins (HostRecord, HostSuites)
// and their plain C callbacks. Callbacks the host does not provide show a
// notice titled "Encoder" through the bound UiPort; trace lines go to its
// trace channel. GetFrame, GetAudioBlip and GetBlipMax forward to the bound
// run.
//
// Threads: the tables are constant; bind before loading the plug-ins (Worker
// thread start) and unbind after unloading them.
#pragma once

#include <cstdint>

#include "quarn/output_plugin.h"
#include "settings/UiPort.h"

namespace quarn::host {

// What the run provides behind GetFrame and the audio suite.
class CallbackTarget {
public:
  virtual ~CallbackTarget() = default;
  virtual int32_t getFrame(int32_t frameNumber, void** pixelsOut, int32_t* rowSizeBytesOut,
                           QuarnFrameStatusRecord* statusOut) = 0;
  virtual int32_t getAudioBlip(int32_t blipNumber, int32_t* sizeBytesOut, void*** handleOut) = 0;
  virtual int32_t blipMaxBytes() = 0;
};

// Binds the process-wide callbacks to a UI port and a run (either may be null:
// notices are then dropped, GetFrame returns status 2, audio is empty).
void bindCallbacks(UiPort* ui, CallbackTarget* target);

const QuarnHostSuites* hostSuites();
// version 1, the suites above.
void fillHostRecord(QuarnHostRecord& record);

}  // namespace quarn::host
