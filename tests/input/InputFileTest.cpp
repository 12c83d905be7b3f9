// InputFile: single files, DVD volume sets (names, case, gaps), seeking and
// reading across volume boundaries, refused paths.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "input/InputFile.h"
#include "support/PsWriter.h"
#include "support/Samples.h"

namespace quarn {
namespace {

using test::Bytes;

// Keeps the warnings in call order, so a test can check their number as well as their wording.
class RecordingReporter : public InputReporter {
public:
  void showWarning(const std::string& text) override { warnings.push_back(text); }
  std::vector<std::string> warnings;
};

// Volume i holds bytes (i * 37 + offset) & 0xFF so that any misplaced byte
// shows which volume and offset it came from.
Bytes volumeBytes(int volume, int size) {
  Bytes b(static_cast<size_t>(size));
  // With k * 7 alone the bytes would repeat after 256; k >> 8 shifts each further block by one.
  // Volume 1 starts with 37, its byte 256 is 37 + 1792 + 1, cut to 38, and volume 2 starts with
  // 74.
  for (int k = 0; k < size; ++k) b[static_cast<size_t>(k)] = static_cast<uint8_t>(volume * 37 + k * 7 + (k >> 8));
  return b;
}

// Empty bytes give an empty file, which RefusesBadPaths needs. The stream closes on return, so the
// file can be opened right away.
void writeFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct VolumeSet {
  std::string dir;
  std::vector<int> sizes;
  Bytes all;  // the logical stream
};

// Writes volumes named with nameOf(n) for each n in numbers.
VolumeSet makeSet(const std::vector<int>& numbers, const std::vector<int>& sizes, const char* pattern) {
  VolumeSet s;
  s.dir = test::makeTempDir("inputfile");
  // Runs over numbers and sizes in step, so sizes needs at least as many entries as numbers.
  for (size_t i = 0; i < numbers.size(); ++i) {
    char name[64];
    // pattern is a printf format and must hold exactly one int conversion.
    std::snprintf(name, sizeof name, pattern, numbers[i]);
    // The content follows the number in the name, not the position: with {1, 2, 4} the third file
    // holds the bytes of volume 4.
    const Bytes b = volumeBytes(numbers[i], sizes[i]);
    writeFile(s.dir + "/" + name, b);
  }
  return s;
}

// Reads on until read returns 0 or less; a short read does not end the loop. chunk must be above
// 0, since a zero-length read returns 0 and would pass for the end.
std::string readAll(InputFile& f, int chunk) {
  std::string out;
  std::vector<char> buf(static_cast<size_t>(chunk));
  for (;;) {
    const int n = f.read(buf.data(), chunk);
    if (n <= 0) break;
    out.append(buf.data(), static_cast<size_t>(n));
  }
  return out;
}

std::string asString(const Bytes& b) { return std::string(b.begin(), b.end()); }

TEST(InputFile, FreshObjectIsEmptyAndRefusesSeeks) {
  InputFile f;
  EXPECT_FALSE(f.isOpen());
  EXPECT_EQ(f.volumeCount(), 0);
  EXPECT_EQ(f.totalSize(), 0);
  EXPECT_FALSE(f.seek(0));
  char b[4];
  EXPECT_EQ(f.read(b, 4), 0);
  EXPECT_EQ(f.volume(0).stream, nullptr);
}

TEST(InputFile, UpperCaseFirstVolumeOpensWholeSetKeepingCase) {
  // On a case-sensitive file system the later volumes are found only if their names keep the upper
  // case of the first.
  VolumeSet s = makeSet({1, 2, 3}, {3000, 2500, 1200}, "VTS_01_%d.VOB");
  RecordingReporter rep;
  InputFile f;
  const std::string first = s.dir + "/VTS_01_1.VOB";
  ASSERT_TRUE(f.open(first.c_str(), InputFile::allowVobSet | InputFile::showVolumeList, &rep));
  ASSERT_EQ(f.volumeCount(), 3);
  EXPECT_TRUE(f.isVobSet());
  EXPECT_EQ(f.totalSize(), 3000 + 2500 + 1200);
  for (int i = 0; i < 3; ++i) {
    const std::string expected = s.dir + "/VTS_01_" + std::to_string(i + 1) + ".VOB";
    EXPECT_EQ(std::string(f.volume(i).name), expected);
  }
  ASSERT_EQ(rep.warnings.size(), 1u);
  char expected[4096];
  // Sizes are divided by 1,048,576 and printed with two decimals, so each volume shows 0.00 and
  // the total of 6700 bytes 0.01. What the text pins down is its layout, paths and order.
  std::snprintf(expected, sizeof expected,
                "DVD MODE. The following files will be used\n as just one logical file\n"
                "        %s/VTS_01_1.VOB           size: %.2f  MB\n"
                "        %s/VTS_01_2.VOB           size: %.2f  MB\n"
                "        %s/VTS_01_3.VOB           size: %.2f  MB\n"
                "\nTotal size:     %.2f  MBytes",
                s.dir.c_str(), 3000 / 1048576.0, s.dir.c_str(), 2500 / 1048576.0, s.dir.c_str(), 1200 / 1048576.0,
                6700 / 1048576.0);
  EXPECT_EQ(rep.warnings[0], expected);
  EXPECT_EQ(f.volumeListText(), expected);
  Bytes all = volumeBytes(1, 3000);
  for (int v : {2, 3}) {
    const Bytes b = volumeBytes(v, v == 2 ? 2500 : 1200);
    all.insert(all.end(), b.begin(), b.end());
  }
  // With reads of 1000 the boundary at 3000 falls between two reads, while the one at 5500 falls
  // inside the read from 5000 to 6000. The last read gets 700 bytes.
  EXPECT_EQ(readAll(f, 1000), asString(all));
}

// Volume 4 exists but stays out because 3 is absent: 100 + 200 = 300 bytes.
TEST(InputFile, VolumeSetEndsAtFirstMissingNumber) {
  VolumeSet s = makeSet({1, 2, 4}, {100, 200, 400}, "vts_07_%d.vob");
  InputFile f;
  ASSERT_TRUE(f.open((s.dir + "/vts_07_1.vob").c_str(), InputFile::allowVobSet));
  EXPECT_EQ(f.volumeCount(), 2);
  EXPECT_EQ(f.totalSize(), 300);
}

// Two ways to stay out of DVD mode: the second volume with the flag, and the first volume without
// it. Either opens as a single file under the path as passed, and showVolumeList then yields
// neither a warning nor a list.
TEST(InputFile, OnlyFirstVolumeWithFlagSelectsDvdMode) {
  VolumeSet s = makeSet({1, 2}, {100, 200}, "vts_01_%d.vob");
  struct Case {
    const char* name;
    unsigned flags;
    int64_t size;
  } cases[] = {
      {"vts_01_2.vob", InputFile::allowVobSet | InputFile::showVolumeList, 200},
      {"vts_01_1.vob", InputFile::showVolumeList, 100},
  };
  for (const Case& c : cases) {
    RecordingReporter rep;
    InputFile f;
    const std::string path = s.dir + "/" + c.name;
    ASSERT_TRUE(f.open(path.c_str(), c.flags, &rep)) << c.name;
    EXPECT_EQ(f.volumeCount(), 1) << c.name;
    EXPECT_EQ(f.totalSize(), c.size) << c.name;
    EXPECT_EQ(std::string(f.volume(0).name), path) << c.name;
    EXPECT_TRUE(rep.warnings.empty()) << c.name;
    EXPECT_TRUE(f.volumeListText().empty()) << c.name;
  }
}

TEST(InputFile, RelativePathInDvdModeBecomesFullPath) {
  VolumeSet s = makeSet({1, 2}, {10, 20}, "vts_02_%d.vob");
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(s.dir.c_str()), 0);
  InputFile f;
  const bool ok = f.open("./vts_02_1.vob", InputFile::allowVobSet);
  // The working directory belongs to the whole process. It is restored before the result is
  // asserted, because a failed ASSERT returns at once and would leave later tests in the temporary
  // folder.
  ASSERT_EQ(chdir(cwd), 0);
  ASSERT_TRUE(ok);
  EXPECT_EQ(f.volumeCount(), 2);
  EXPECT_EQ(std::string(f.volume(1).name), s.dir + "/vts_02_2.vob");
}

TEST(InputFile, SeekAndReadAcrossBoundaries) {
  VolumeSet s = makeSet({1, 2, 3}, {1000, 1500, 700}, "vts_03_%d.vob");
  InputFile f;
  ASSERT_TRUE(f.open((s.dir + "/vts_03_1.vob").c_str(), InputFile::allowVobSet));
  const Bytes v1 = volumeBytes(1, 1000), v2 = volumeBytes(2, 1500), v3 = volumeBytes(3, 700);

  // Exactly on the boundary: the end of volume 0; the read moves on.
  ASSERT_TRUE(f.seek(1000));
  EXPECT_EQ(f.tell(), 1000);
  uint8_t b[2048];
  ASSERT_EQ(f.read(b, 10), 10);
  EXPECT_EQ(Bytes(b, b + 10), Bytes(v2.begin(), v2.begin() + 10));
  EXPECT_EQ(f.tell(), 1010);
  EXPECT_STREQ(f.currentVolumeName(), (s.dir + "/vts_03_2.vob").c_str());

  // A read that straddles a boundary.
  ASSERT_TRUE(f.seek(990));
  ASSERT_EQ(f.read(b, 30), 30);
  EXPECT_EQ(Bytes(b, b + 10), Bytes(v1.end() - 10, v1.end()));
  EXPECT_EQ(Bytes(b + 10, b + 30), Bytes(v2.begin(), v2.begin() + 20));
  EXPECT_EQ(f.tell(), 1020);

  // Clamping.
  ASSERT_TRUE(f.seek(-5));
  EXPECT_EQ(f.tell(), 0);
  ASSERT_EQ(f.read(b, 3), 3);
  EXPECT_EQ(Bytes(b, b + 3), Bytes(v1.begin(), v1.begin() + 3));
  // An offset out of range is no failure: -5 became 0, and here 4200 becomes 3200, where a read
  // returns 0.
  ASSERT_TRUE(f.seek(f.totalSize() + 1000));
  EXPECT_EQ(f.tell(), f.totalSize());
  EXPECT_EQ(f.read(b, 10), 0);

  // Short read at the very end.
  ASSERT_TRUE(f.seek(f.totalSize() - 100));
  ASSERT_EQ(f.read(b, 2048), 100);
  EXPECT_EQ(Bytes(b, b + 100), Bytes(v3.end() - 100, v3.end()));
  EXPECT_EQ(f.read(b, 0), 0);
}

// skip passes over bytes in the stream's buffer in place and falls back to
// a seek beyond it; it must land exactly where seek(tell() + n) lands.
TEST(InputFile, SkipLandsWhereASeekWould) {
  VolumeSet s = makeSet({1, 2, 3}, {1000, 1500, 700}, "vts_04_%d.vob");
  // One object moves with skip, the other with seek. They read the same amounts, so the second is
  // the reference after each step.
  InputFile a, b;
  ASSERT_TRUE(a.open((s.dir + "/vts_04_1.vob").c_str(), InputFile::allowVobSet));
  ASSERT_TRUE(b.open((s.dir + "/vts_04_1.vob").c_str(), InputFile::allowVobSet));
  // Inside the buffer, up to a volume's end, across boundaries, past the end.
  const struct {
    int read, skip;
  } steps[] = {{10, 5}, {1, 900}, {50, 35}, {0, 1}, {7, 1490}, {3, 0}, {2, 650}, {10, 400}, {1, 1}};
  uint8_t x[64], y[64];
  // The positions after the steps are 15, 916, 1001, 1002, 2499, 2502, 3154, 3200 and 3200. The
  // third skip crosses the boundary at 1000, the sixth read the one at 2500, and the eighth skip
  // is cut from 3564 to the total.
  for (const auto& step : steps) {
    ASSERT_EQ(a.read(x, step.read), b.read(y, step.read));
    // In the last step both reads return 0, so the byte compared is left over from earlier steps,
    // which filled both buffers alike.
    EXPECT_EQ(Bytes(x, x + step.read), Bytes(y, y + step.read));
    // Computed before the seek, as it starts from the old position, and clamped here because seek
    // clamps too.
    const int64_t target = std::min(b.tell() + step.skip, b.totalSize());
    a.skip(step.skip);
    ASSERT_TRUE(b.seek(b.tell() + step.skip));
    EXPECT_EQ(a.tell(), target);
    EXPECT_EQ(a.tell(), b.tell());
    EXPECT_STREQ(a.currentVolumeName(), b.currentVolumeName());
  }
  EXPECT_EQ(a.read(x, 10), 0);
}

TEST(InputFile, RefusesBadPaths) {
  const std::string dir = test::makeTempDir("inputbad");
  const std::string empty = dir + "/empty.mpg";
  writeFile(empty, {});
  InputFile emptyFile;
  EXPECT_TRUE(emptyFile.open(empty.c_str(), 3));  // an empty file opens; the probe refuses it
  EXPECT_EQ(emptyFile.totalSize(), 0);

  const std::string longPath = dir + "/" + std::string(300, 'a') + "/" + std::string(300, 'b') + ".mpg";
  // One letter over 255, in a path shorter than longPath, so the limit on the name is tried apart
  // from the one on the path.
  const std::string longName = dir + "/" + std::string(256, 'c');
  // The cases hold bare pointers into dir, longPath and longName, so these strings must stay alive
  // and unchanged until the loop ends.
  struct Case {
    const char* what;
    const char* path;
  } cases[] = {
      {"null", nullptr},
      {"empty", ""},
      {"missing", "/nonexistent/quarn/file.vob"},
      {"folder", dir.c_str()},
      {"path longer than the name field", longPath.c_str()},
      {"file name longer than 255", longName.c_str()},
  };
  for (const Case& c : cases) {
    for (unsigned flags : {0u, 3u}) {
      InputFile f;
      EXPECT_FALSE(f.open(c.path, flags)) << c.what;
      EXPECT_FALSE(f.isOpen()) << c.what;
    }
  }
}

TEST(InputFile, LongFullPathOfDvdSetRefusedNotTruncated) {
  // A relative name that fits, in a folder whose full path makes it too long.
  std::string dir = test::makeTempDir("inputlong");
  std::string sub = dir;
  // Each round adds 101 characters, so the path ends between 560 and 660 long while each folder
  // name stays at 100. mkdir creates one level per call, hence one call per round.
  while (sub.size() < 560) {
    sub += "/" + std::string(100, 'd');
    ASSERT_EQ(mkdir(sub.c_str(), 0755), 0);
  }
  // The file exists, so the DVD open is refused for the length of the full path and not for a
  // missing file.
  writeFile(sub + "/vts_01_1.vob", volumeBytes(1, 100));
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(sub.c_str()), 0);
  InputFile dvd, single;
  const bool dvdOk = dvd.open("vts_01_1.vob", InputFile::allowVobSet);
  const bool singleOk = single.open("vts_01_1.vob", 0);
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_FALSE(dvdOk);
  EXPECT_TRUE(singleOk);  // the path as passed fits and is what is stored
}

TEST(InputFile, GeneratedDvdTitleReadsAsTheUnsplitVob) {
  const std::string set = test::samplePath("dvd-title/vts_01_1.vob");
  const std::string whole = test::samplePath("pal-dvd.vob");
  ASSERT_TRUE(test::fileExists(set) && test::fileExists(whole));
  InputFile a, b;
  ASSERT_TRUE(a.open(set.c_str(), InputFile::allowVobSet));
  ASSERT_TRUE(b.open(whole.c_str(), InputFile::allowVobSet));
  ASSERT_EQ(a.volumeCount(), 3);
  EXPECT_EQ(a.totalSize(), b.totalSize());
  // Odd-sized reads so that reads straddle the volume boundaries.
  EXPECT_TRUE(readAll(a, 65535) == readAll(b, 4093));
  // And a seek right before the second boundary.
  const int64_t boundary = a.volume(0).size + a.volume(1).size;
  ASSERT_TRUE(a.seek(boundary - 3) && b.seek(boundary - 3));
  char x[16], y[16];
  // Three bytes end the second volume and thirteen start the third, hence the position boundary +
  // 13.
  ASSERT_EQ(a.read(x, 16), 16);
  ASSERT_EQ(b.read(y, 16), 16);
  EXPECT_EQ(std::string(x, 16), std::string(y, 16));
  EXPECT_EQ(a.tell(), boundary + 13);
}

}  // namespace
}  // namespace quarn

namespace quarn {
namespace {

TEST(InputFile, MemoryInputReadsSeeksAndEnds) {
  const test::Bytes data = volumeBytes(5, 3000);
  InputFile f;
  ASSERT_TRUE(f.openMemory(data.data(), static_cast<int64_t>(data.size()), "mem"));
  // The refused call must leave the first input as it was: the size stays 3000 and the name "mem".
  EXPECT_FALSE(f.openMemory(data.data(), 10));  // once per object
  EXPECT_EQ(f.totalSize(), 3000);
  EXPECT_STREQ(f.currentVolumeName(), "mem");
  ASSERT_TRUE(f.seek(2990));
  uint8_t b[64];
  ASSERT_EQ(f.read(b, 64), 10);
  EXPECT_EQ(test::Bytes(b, b + 10), test::Bytes(data.end() - 10, data.end()));
  EXPECT_EQ(f.read(b, 64), 0);

  // A null pointer is accepted with length 0, as an empty input, but refused with length 10.
  InputFile empty;
  ASSERT_TRUE(empty.openMemory(nullptr, 0));
  EXPECT_EQ(empty.totalSize(), 0);
  EXPECT_EQ(empty.read(b, 4), 0);
  InputFile bad;
  EXPECT_FALSE(bad.openMemory(nullptr, 10));
}

}  // namespace
}  // namespace quarn
