// Deterministic damage of the kinds old discs and bad rips have, applied to
// a copy of a file in memory: flipped bits, zeroed 2048-byte sectors, a cut,
// runs of garbage. The same seed always gives the same damage on the same
// input (an own generator, no library distribution), so a damaged copy
// named in a test or a report can be made again with the damage tool
// (tests/tools/DamageTool.cpp, bin/quarn-damage).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quarn::test {

// splitmix64: small, fast and the same on every platform.
class DamageRandom {
public:
  explicit DamageRandom(uint64_t seed) : state_(seed) {}
  uint64_t next();
  // Uniform in [0, bound) (bound > 0), without modulo bias.
  uint64_t below(uint64_t bound);

private:
  uint64_t state_;
};

struct DamageReport {
  uint64_t bitsFlipped = 0;
  uint64_t sectorsZeroed = 0;
  uint64_t bytesCut = 0;
  uint64_t garbageRuns = 0;
  uint64_t garbageBytes = 0;
};

// Flips round(bits x rate) distinct bits chosen at random.
void flipBits(std::vector<uint8_t>& data, double rate, uint64_t seed, DamageReport* report = nullptr);
// Zeroes `count` distinct whole 2048-byte sectors (a partial last sector is
// one too) chosen at random.
void zeroSectors(std::vector<uint8_t>& data, uint64_t count, uint64_t seed, DamageReport* report = nullptr);
// Keeps the first fraction (0..1) of the bytes.
void cutAt(std::vector<uint8_t>& data, double fraction, DamageReport* report = nullptr);
// Overwrites `count` runs of random bytes, each 1..maxRunBytes long, at
// random places.
void garbageRuns(std::vector<uint8_t>& data, uint64_t count, uint64_t seed, uint64_t maxRunBytes = 4096,
                 DamageReport* report = nullptr);

// One damage as the tool and the tests name it:
//   "flip:RATE", "zero:SECTORS", "cut:FRACTION", "garbage:RUNS[:MAXBYTES]"
// applied with seed. False (data untouched, *error set) for a recipe that
// does not parse.
bool applyDamage(std::vector<uint8_t>& data, const std::string& recipe, uint64_t seed, std::string* error,
                 DamageReport* report = nullptr);

}  // namespace quarn::test
