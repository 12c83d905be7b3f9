// Walks every packet of a program stream with PacketReader (readTimedPacket,
// as the decoders do) and prints the best of several runs:
//   bytes=<file bytes> packets=<count> seconds=<best wall time> mbps=<MB/s>
// MB are 10^6 bytes. Usage: bench_packet_reader FILE [RUNS]
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "input/PacketReader.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_packet_reader FILE [RUNS]\n");
    return 2;
  }
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  double best = 1e30;
  long long packets = 0, payloadBytes = 0, bytes = 0;
  for (int run = 0; run < (runs > 0 ? runs : 1); ++run) {
    const auto start = std::chrono::steady_clock::now();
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
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (seconds < best) best = seconds;
  }
  std::printf("bytes=%lld packets=%lld payload=%lld seconds=%.4f mbps=%.1f\n", bytes, packets, payloadBytes, best,
              static_cast<double>(bytes) / 1e6 / best);
  return 0;
}
