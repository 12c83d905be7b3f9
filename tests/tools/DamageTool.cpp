// quarn-damage: writes a damaged copy of a file, for tests and for trying
// the converter on the damage of old discs and bad rips.
//
//   quarn-damage IN OUT [--seed N] DAMAGE...
//     flip:RATE            flip round(bits x RATE) random bits
//     zero:SECTORS         zero that many random 2048-byte sectors
//     cut:FRACTION         keep the first FRACTION of the bytes
//     garbage:RUNS[:MAX]   overwrite RUNS random places with 1..MAX (4096) random bytes
// Damages apply in the order given, the n-th (from 0) with seed N + n; the
// same arguments always give the same bytes. Prints what was done.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/Damage.h"
#include "support/Samples.h"

int main(int argc, char** argv) {
  using namespace quarn::test;
  std::vector<std::string> damages;
  uint64_t seed = 1;
  std::vector<std::string> paths;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--seed" && i + 1 < argc) {
      seed = std::strtoull(argv[++i], nullptr, 10);
    } else if (a.find(':') != std::string::npos) {
      damages.push_back(a);
    } else {
      paths.push_back(a);
    }
  }
  if (paths.size() != 2 || damages.empty()) {
    std::fprintf(stderr,
                 "usage: quarn-damage IN OUT [--seed N] DAMAGE...\n"
                 "  flip:RATE  zero:SECTORS  cut:FRACTION  garbage:RUNS[:MAXBYTES]\n");
    return 2;
  }
  std::vector<uint8_t> data = readFileBytes(paths[0]);
  if (data.empty() && !fileExists(paths[0])) {
    std::fprintf(stderr, "quarn-damage: cannot read %s\n", paths[0].c_str());
    return 1;
  }
  DamageReport report;
  for (size_t n = 0; n < damages.size(); ++n) {
    std::string error;
    if (!applyDamage(data, damages[n], seed + n, &error, &report)) {
      std::fprintf(stderr, "quarn-damage: %s\n", error.c_str());
      return 2;
    }
  }
  if (!writeFileBytes(paths[1], data)) {
    std::fprintf(stderr, "quarn-damage: cannot write %s\n", paths[1].c_str());
    return 1;
  }
  std::printf("%s: %zu bytes; %llu bits flipped, %llu sectors zeroed, %llu bytes cut, %llu garbage runs (%llu bytes)\n",
              paths[1].c_str(), data.size(), static_cast<unsigned long long>(report.bitsFlipped),
              static_cast<unsigned long long>(report.sectorsZeroed), static_cast<unsigned long long>(report.bytesCut),
              static_cast<unsigned long long>(report.garbageRuns), static_cast<unsigned long long>(report.garbageBytes));
  return 0;
}
