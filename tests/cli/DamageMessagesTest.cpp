// What quarn-mpeg convert tells about damaged input: the decoders' lines at
// most three times a kind on stderr, then one line with each kind's count,
// and the damage summary as the sync report's last line; none of the lines
// with --quiet, which shows only errors that end the run, and no summary
// for an undamaged input.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "ConvertRunner.h"
#include "support/Damage.h"
#include "support/Samples.h"

namespace quarn::test {
namespace {

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line))
    if (!line.empty()) lines.push_back(line);
  return lines;
}

TEST(DamageMessages, FewLinesOfEachKindCountsAndASummary) {
  const std::string dir = makeTempDir("damage-messages");
  std::vector<uint8_t> bytes = readFileBytes(samplePath("pal-dvd-stereo.vob"));
  ASSERT_FALSE(bytes.empty());
  std::string error;
  ASSERT_TRUE(applyDamage(bytes, "flip:1e-4", 1, &error)) << error;
  const std::string damaged = dir + "/damaged.vob";
  ASSERT_TRUE(writeFileBytes(damaged, bytes));
  const std::string job = " --format avi --size 176x144 --frames 100 --audio decode -o " + shellQuote(dir + "/out");

  ConvertResult r = runConvert(shellQuote(damaged) + job);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::map<std::string, int> seen;
  int countLines = 0;
  for (const std::string& line : linesOf(r.err)) {
    if (line.rfind("Processing", 0) == 0) continue;  // the progress line
    if (line.find(" times (3 shown)") != std::string::npos) ++countLines;
    else ++seen[line];
  }
  EXPECT_GT(seen.size(), 3u) << r.err;
  for (const auto& [line, times] : seen) EXPECT_LE(times, 3) << line;
  EXPECT_GT(countLines, 0) << r.err;
  // The summary ends the sync report on stdout; the AC-3 decoder's lines
  // no longer land among the results there.
  int summaries = 0;
  for (const std::string& line : linesOf(r.out)) {
    EXPECT_EQ(line.find("!!"), std::string::npos) << line;
    summaries += line.rfind("  damage: ", 0) == 0 && line.find(" pictures with errors, ") != std::string::npos;
  }
  EXPECT_EQ(summaries, 1) << r.out;
  EXPECT_EQ(linesOf(r.out).back().rfind("  damage: ", 0), 0u) << r.out;

  ConvertResult quiet = runConvert(shellQuote(damaged) + job + " --quiet");
  ASSERT_EQ(quiet.exitCode, 0) << quiet.err;
  EXPECT_EQ(quiet.err, "");
  EXPECT_EQ(quiet.out, r.out);

  ConvertResult clean = runConvert(shellQuote(samplePath("pal-dvd-stereo.vob")) + job);
  ASSERT_EQ(clean.exitCode, 0) << clean.err;
  for (const std::string& line : linesOf(clean.err)) EXPECT_EQ(line.rfind("Processing", 0), 0u) << line;
  EXPECT_EQ(clean.out.find("  damage: "), std::string::npos) << clean.out;
}

}  // namespace
}  // namespace quarn::test
