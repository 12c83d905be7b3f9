// The benchmark drivers' clock: CPU time of the calling thread in seconds,
// like the user time ffmpeg -benchmark reports, so that other load on the
// machine does not count.
#pragma once

#include <ctime>

namespace quarn::bench {

inline double threadCpuSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + t.tv_nsec * 1e-9;
}

}  // namespace quarn::bench
