// Walks every packet of a program stream with PacketReader (readTimedPacket,
// as the decoders do), and scans its time line (scanTimeline, the walk plus
// the break and time-stamp bookkeeping), alternating the two, and prints the
// best of several runs of each:
//   bytes=<file bytes> packets=<count> seconds=<best wall time> mbps=<MB/s>
//   timeline: seconds=<best> mbps=<MB/s> breaks=<count> ratio=<timeline / walk time>
// MB are 10^6 bytes. Usage: bench_packet_reader FILE [RUNS]
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "input/PacketReader.h"
#include "input/Timeline.h"

namespace {

double seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_packet_reader FILE [RUNS]\n");
    return 2;
  }
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  double best = 1e30, bestScan = 1e30;
  long long packets = 0, payloadBytes = 0, bytes = 0;
  size_t breaks = 0;
  for (int run = 0; run < (runs > 0 ? runs : 1); ++run) {
    auto start = std::chrono::steady_clock::now();
    quarn::PacketReader reader;
    if (!reader.openFile(argv[1])) {
      std::fprintf(stderr, "bench_packet_reader: cannot open %s\n", argv[1]);
      return 1;
    }
    reader.resetTiming();
    packets = 0;
    payloadBytes = 0;
    const uint8_t* payload = nullptr;
    quarn::PacketInfo info;
    int n;
    while ((n = reader.readTimedPacket(&payload, &info)) > 0) {
      ++packets;
      if (n != 255) payloadBytes += n;
    }
    bytes = reader.input()->totalSize();
    const double walk = seconds(start);
    if (walk < best) best = walk;

    // The time line of the same file, for the usual DVD streams.
    start = std::chrono::steady_clock::now();
    quarn::TimelineRequest request;
    request.videoStreamId = 0xE0;
    request.audioStreamId = 0xBD;
    request.audioSubStreamId = 0x80;
    quarn::Timeline timeline;
    if (!quarn::scanTimeline(argv[1], request, &timeline)) return 1;
    breaks = timeline.breaks.size();
    const double scan = seconds(start);
    if (scan < bestScan) bestScan = scan;
  }
  std::printf("bytes=%lld packets=%lld payload=%lld seconds=%.4f mbps=%.1f\n", bytes, packets, payloadBytes, best,
              static_cast<double>(bytes) / 1e6 / best);
  std::printf("timeline: seconds=%.4f mbps=%.1f breaks=%zu ratio=%.3f\n", bestScan,
              static_cast<double>(bytes) / 1e6 / bestScan, breaks, bestScan / best);
  return 0;
}
