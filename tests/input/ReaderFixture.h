// Writes a PsWriter fixture to a temporary file and reads it back through a
// PacketReader; shared by the packet reader and scan tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/PacketReader.h"
#include "support/PsWriter.h"
#include "support/Samples.h"

namespace quarn::test {

inline std::string writeFixture(const PsWriter& w, const std::string& name = "fixture.mpg") {
  const std::string dir = makeTempDir("ps");
  const std::string path = dir + "/" + name;
  EXPECT_TRUE(w.writeTo(path));
  return path;
}

struct ReadPacket {
  PacketInfo info;
  Bytes payload;  // empty when the packet has no payload for the caller
  int result = 0;
};

// Every packet until the end (at most limit), read plainly or timed.
inline std::vector<ReadPacket> readAllPackets(PacketReader& r, bool timed = false, size_t limit = 1000000) {
  std::vector<ReadPacket> out;
  while (out.size() < limit) {
    const uint8_t* p = nullptr;
    ReadPacket rp;
    rp.result = timed ? r.readTimedPacket(&p, &rp.info) : r.readPacket(&p, &rp.info);
    if (rp.result == 0) break;
    const int id = rp.info.streamId;
    if (p && ((id >= 0xC0 && id <= 0xEF) || id == 0xBD)) rp.payload.assign(p, p + rp.info.payloadLength);
    out.push_back(rp);
  }
  return out;
}

inline std::vector<ReadPacket> readFixture(const PsWriter& w, bool timed = false) {
  PacketReader r;
  EXPECT_TRUE(r.openFile(writeFixture(w).c_str()));
  r.resetTiming();
  return readAllPackets(r, timed);
}

}  // namespace quarn::test
