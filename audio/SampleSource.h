// The pull interface of the decoded-audio chain: each stage asks the stage
// before it for the next block only when it runs short. Samples are signed
// 16-bit; the chain carries two interleaved channels, left first.
//
// Threads: a chain is built on one thread and then pulled from one thread
// at a time; no stage locks.
#pragma once

#include <cstdint>

namespace quarn {

class SampleSource {
public:
  virtual ~SampleSource();

  // Writes the next block at destination and returns its size in bytes,
  // never more than capacityBytes (a longer block is handed out over
  // several calls). 0 means that no more data will come; once a source has
  // returned 0 it keeps returning 0.
  virtual int produce(int16_t* destination, int capacityBytes) = 0;
};

}  // namespace quarn
