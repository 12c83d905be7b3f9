/*
 * Damages a byte vector in place, repeatably for a given seed. applyDamage() splits a recipe into
 * kind and argument, checks the numbers and hands over to one of the four damage functions, which
 * can also be called directly. Those that need chance start their own DamageRandom from the seed,
 * so the result rests on the data, the arguments and the order of the draws; reordering draws
 * changes every damaged copy. Reports are added to, not reset, so one can sum up several calls.
 */
#include "support/Damage.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <unordered_set>

namespace quarn::test {

namespace {
constexpr uint64_t kSectorBytes = 2048;

bool parseDouble(const std::string& text, double* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  *value = std::strtod(text.c_str(), &end);
  // The whole text must be a number, so "0.5x" fails. strtod also reads "inf" and "nan", which
  // isfinite turns away.
  return end && *end == '\0' && std::isfinite(*value);
}

bool parseCount(const std::string& text, uint64_t* value) {
  // strtoull accepts a minus sign and wraps the value, so "-1" would become the largest 64-bit
  // count.
  if (text.empty() || text[0] == '-') return false;
  char* end = nullptr;
  *value = std::strtoull(text.c_str(), &end, 10);
  return end && *end == '\0';
}

// `count` distinct values below bound (count <= bound), in drawing order.
std::vector<uint64_t> distinctBelow(uint64_t bound, uint64_t count, DamageRandom& random) {
  std::vector<uint64_t> picked;
  std::unordered_set<uint64_t> seen;
  // Without this limit the loop would never end once all values are taken. It also makes the count
  // 0 for a bound of 0, which below() cannot take.
  count = std::min(count, bound);
  picked.reserve(count);
  while (picked.size() < count) {
    const uint64_t v = random.below(bound);
    // The set only spots repeats; the result keeps drawing order, which does not depend on the
    // library's hashing.
    if (seen.insert(v).second) picked.push_back(v);
  }
  return picked;
}
}  // namespace

uint64_t DamageRandom::next() {
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

uint64_t DamageRandom::below(uint64_t bound) {
  // The limit is a multiple of bound, and draws from it upwards are repeated so that each
  // remainder is equally likely. For bound 10 the top six 64-bit values are dropped.
  const uint64_t limit = UINT64_MAX - UINT64_MAX % bound;
  uint64_t v;
  do v = next();
  while (v >= limit);
  return v % bound;
}

void flipBits(std::vector<uint8_t>& data, double rate, uint64_t seed, DamageReport* report) {
  const uint64_t bits = uint64_t{data.size()} * 8;
  const auto count = static_cast<uint64_t>(std::llround(static_cast<double>(bits) * std::clamp(rate, 0.0, 1.0)));
  DamageRandom random(seed);
  // The bits are distinct because a second flip would undo the first. Bit 19 is byte 2, mask 0x08,
  // counted from the lowest bit.
  for (uint64_t bit : distinctBelow(bits, count, random)) data[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
  if (report) report->bitsFlipped += std::min(count, bits);
}

void zeroSectors(std::vector<uint8_t>& data, uint64_t count, uint64_t seed, DamageReport* report) {
  // Rounded up so that a partial last sector counts: 5000 bytes are 3 sectors, the last with 904
  // bytes, which is why the fill below stops at the data's end.
  const uint64_t sectors = (data.size() + kSectorBytes - 1) / kSectorBytes;
  DamageRandom random(seed);
  const std::vector<uint64_t> picked = distinctBelow(sectors, count, random);
  for (uint64_t sector : picked) {
    const uint64_t from = sector * kSectorBytes;
    std::fill(data.begin() + from, data.begin() + std::min<uint64_t>(from + kSectorBytes, data.size()), 0);
  }
  if (report) report->sectorsZeroed += picked.size();
}

void cutAt(std::vector<uint8_t>& data, double fraction, DamageReport* report) {
  const auto keep = static_cast<uint64_t>(static_cast<double>(data.size()) * std::clamp(fraction, 0.0, 1.0));
  // Must come before the resize, which loses the old size. 10 bytes cut at 0.25 keep 2 and report
  // 8.
  if (report) report->bytesCut += data.size() - keep;
  data.resize(keep);
}

void garbageRuns(std::vector<uint8_t>& data, uint64_t count, uint64_t seed, uint64_t maxRunBytes,
                 DamageReport* report) {
  // Both values serve as bounds for below(), which divides by them.
  if (data.empty() || maxRunBytes == 0) return;
  DamageRandom random(seed);
  for (uint64_t run = 0; run < count; ++run) {
    const uint64_t at = random.below(data.size());
    // A run that would pass the end is shortened. Runs may overlap, and garbageBytes then counts
    // the shared bytes again.
    const uint64_t length = std::min<uint64_t>(1 + random.below(maxRunBytes), data.size() - at);
    for (uint64_t i = 0; i < length; ++i) data[at + i] = static_cast<uint8_t>(random.next() >> 56);
    if (report) {
      ++report->garbageRuns;
      report->garbageBytes += length;
    }
  }
}

bool applyDamage(std::vector<uint8_t>& data, const std::string& recipe, uint64_t seed, std::string* error,
                 DamageReport* report) {
  const size_t colon = recipe.find(':');
  const std::string kind = recipe.substr(0, colon);
  // Without a colon the argument is empty, which both number parsers refuse, so a bare "flip" ends
  // in the error branch.
  const std::string arg = colon == std::string::npos ? std::string() : recipe.substr(colon + 1);
  double value = 0;
  uint64_t count = 0;
  if (kind == "flip" && parseDouble(arg, &value) && value >= 0 && value <= 1) {
    flipBits(data, value, seed, report);
  } else if (kind == "zero" && parseCount(arg, &count)) {
    zeroSectors(data, count, seed, report);
  } else if (kind == "cut" && parseDouble(arg, &value) && value >= 0 && value <= 1) {
    cutAt(data, value, report);
  } else if (kind == "garbage") {
    const size_t second = arg.find(':');
    uint64_t maxBytes = 4096;
    // "20:512" means 20 runs of up to 512 bytes; without a second part the maximum stays 4096.
    // Both numbers are checked before any byte changes.
    if (!parseCount(arg.substr(0, second), &count) ||
        (second != std::string::npos && (!parseCount(arg.substr(second + 1), &maxBytes) || maxBytes == 0))) {
      if (error) *error = "bad damage \"" + recipe + "\"";
      return false;
    }
    garbageRuns(data, count, seed, maxBytes, report);
  } else {
    if (error) *error = "bad damage \"" + recipe + "\" (flip:RATE, zero:SECTORS, cut:FRACTION, garbage:RUNS[:MAXBYTES])";
    return false;
  }
  return true;
}

}  // namespace quarn::test
