// Direct stream copy: the file name rule, the frames written (whole, in
// order, no gaps or duplicates, from the first whole frame after the start
// position), the pacing by file position, a fresh file per start, and a
// folder that does not exist.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "SourceFixture.h"
#include "support/Samples.h"

namespace quarn::test {
namespace {

Bytes readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(CopyFileName, ExtensionIsAppendedWhateverTheBaseEndsWith) {
  struct Case { const char* base; bool ac3, mpeg; const char* expected; };
  const Case cases[] = {{"C:\\audioOut", true, false, "C:\\audioOut.AC3"},
                        {"C:\\audioOut", false, true, "C:\\audioOut.mp2"},
                        {"/tmp/song.ac3", true, false, "/tmp/song.ac3.AC3"},
                        {"x", false, false, ""}};
  for (const auto& c : cases) EXPECT_EQ(directCopyFileName(c.base, c.ac3, c.mpeg), c.expected) << c.base;
  // The full name must fit in 1024 characters with its terminator.
  EXPECT_EQ(directCopyFileName(std::string(1019, 'a'), true, false).size(), 1023u);
  EXPECT_EQ(directCopyFileName(std::string(1020, 'a'), true, false), "");
}

// An AC-3 stream of `count` frames (ids 0..count-1) cut into packets of
// `chunk` bytes, one pack per packet, 20 ms of clock apart; `junk` bytes
// that hold no header precede the first frame.
struct CutStream {
  Bytes elementary;
  std::vector<size_t> packStarts;  // byte position of each pack
  std::string path;
};

CutStream cutStream(int count, int chunk, const std::string& tag, int junk = 0) {
  CutStream s;
  s.elementary.assign(static_cast<size_t>(junk), 0x55);
  for (int i = 0; i < count; ++i) {
    Bytes f = fakeAc3Frame(i, 0, 8);  // 256 bytes
    s.elementary.insert(s.elementary.end(), f.begin(), f.end());
  }
  PsWriter w;
  int64_t scr = 0;
  for (size_t pos = 0; pos < s.elementary.size(); pos += chunk, scr += 540000) {
    s.packStarts.push_back(w.size());
    size_t n = std::min<size_t>(chunk, s.elementary.size() - pos);
    Bytes piece(s.elementary.begin() + pos, s.elementary.begin() + pos + n);
    addPack(w, scr, {{piece, pos == 0 ? std::optional<int64_t>(9000) : std::nullopt}});
  }
  addPack(w, scr + 540000, {});
  s.path = makeTempDir(tag) + "/stream.vob";
  EXPECT_TRUE(w.writeTo(s.path));
  return s;
}

TEST(DirectCopy, FramesAcrossPacketsAreWrittenWholeInOrder) {
  struct Case { int chunk; int junk; };
  for (const Case c : {Case{100, 0}, Case{256, 0}, Case{700, 3}, Case{2000, 130}}) {
    SCOPED_TRACE(testing::Message() << "chunk " << c.chunk << " junk " << c.junk);
    CutStream s = cutStream(40, c.chunk, "asrc-copy", c.junk);
    AudioSource source(s.path.c_str(), 0xBD, 0x80);
    std::string base = makeTempDir("asrc-copy-out") + "/audioOut";
    source.seek(0);
    ASSERT_EQ(source.startCopy(base.c_str()), 1);
    EXPECT_EQ(source.copyFileName(), base + ".AC3");
    source.copyUpTo(source.input()->totalSize());
    source.stop();
    source.stop();
    Bytes expected(s.elementary.begin() + c.junk, s.elementary.end());
    EXPECT_EQ(readFile(base + ".AC3"), expected);
  }
}

TEST(DirectCopy, StartInsideAFrameBeginsWithTheNextWholeFrame) {
  CutStream s = cutStream(40, 100, "asrc-copy-mid");
  // Pack 5 carries bytes 500..599: frame 1 began before it, frame 2 starts
  // at 512.
  AudioSource source(s.path.c_str(), 0xBD, 0x80);
  std::string base = makeTempDir("asrc-copy-mid-out") + "/a";
  source.seek(static_cast<int64_t>(s.packStarts[5]));
  ASSERT_EQ(source.startCopy(base.c_str()), 1);
  source.copyUpTo(source.input()->totalSize());
  source.stop();
  Bytes expected(s.elementary.begin() + 512, s.elementary.end());
  EXPECT_EQ(readFile(base + ".AC3"), expected);
}

TEST(DirectCopy, PacingFollowsTheVideoPositionAndATargetBehindCopiesNothing) {
  // 200 frames, one pack per frame 20 ms apart: about 4 s of clock.
  CutStream s = cutStream(200, 256, "asrc-copy-pace");
  AudioSource source(s.path.c_str(), 0xBD, 0x80);
  std::string base = makeTempDir("asrc-copy-pace-out") + "/a";
  source.seek(0);
  ASSERT_EQ(source.startCopy(base.c_str()), 1);
  source.copyUpTo(0);  // behind the reader: nothing
  source.copyUpTo(-5);
  std::FILE* f = std::fopen((base + ".AC3").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::fseek(f, 0, SEEK_END);
  EXPECT_EQ(std::ftell(f), 0);
  std::fclose(f);
  // Up to pack 60: the reader passes it by at most one span (1 s = 50 packs)
  // plus one packet; everything read is written.
  int64_t target = static_cast<int64_t>(s.packStarts[60]);
  source.copyUpTo(target);
  EXPECT_GE(source.input()->tell(), target);
  const int64_t paced = source.input()->tell();
  // The end of a run adds one more second of clock (50 packs) to the copy.
  source.copyFinalSpan();
  source.stop();
  Bytes got = readFile(base + ".AC3");
  EXPECT_EQ(got.size() % 256, 0u);
  size_t pacedFrames = 0;
  while (pacedFrames < s.packStarts.size() && static_cast<int64_t>(s.packStarts[pacedFrames]) < paced) ++pacedFrames;
  EXPECT_GE(got.size(), 60u * 256);
  EXPECT_GE(got.size(), (pacedFrames - 1 + 49) * 256);
  EXPECT_LE(got.size(), (60u + 52 + 51) * 256);
  EXPECT_TRUE(std::equal(got.begin(), got.end(), s.elementary.begin()));
}

TEST(DirectCopy, EachStartBeginsTheFileAfresh) {
  CutStream s = cutStream(60, 256, "asrc-copy-twice");
  AudioSource source(s.path.c_str(), 0xBD, 0x80);
  std::string base = makeTempDir("asrc-copy-twice-out") + "/a";
  source.seek(0);
  ASSERT_EQ(source.startCopy(base.c_str()), 1);
  source.copyUpTo(source.input()->totalSize());
  source.stop();
  source.seek(static_cast<int64_t>(s.packStarts[40]));
  ASSERT_EQ(source.startCopy(base.c_str()), 1);
  source.copyUpTo(source.input()->totalSize());
  source.stop();
  Bytes expected(s.elementary.begin() + 40 * 256, s.elementary.end());
  EXPECT_EQ(readFile(base + ".AC3"), expected);
}

TEST(DirectCopy, FolderThatDoesNotExistGivesNoFileAndNoFailure) {
  CutStream s = cutStream(20, 256, "asrc-copy-nodir");
  AudioSource source(s.path.c_str(), 0xBD, 0x80);
  std::string base = makeTempDir("asrc-copy-nodir-out") + "/missing/folder/a";
  source.seek(0);
  EXPECT_EQ(source.startCopy(base.c_str()), 0);
  EXPECT_EQ(source.mode(), AudioMode::DirectCopy);
  source.copyUpTo(source.input()->totalSize());
  source.stop();
  EXPECT_FALSE(fileExists(base + ".AC3"));
  // A name that is too long is refused the same way.
  EXPECT_EQ(source.startCopy(std::string(1100, 'b').c_str()), 0);
  source.stop();
  // A stream of neither kind gets no file.
  AudioSource neither(s.path.c_str(), 0xBD, 0x20);
  EXPECT_EQ(neither.startCopy((makeTempDir("asrc-copy-neither") + "/a").c_str()), 0);
}

// Real streams: the copy equals the elementary stream ffmpeg extracts, and
// ffprobe reads it as AC-3 / MP2 with the source's duration.
TEST(DirectCopy, RealStreamsMatchFfmpegsExtraction) {
  struct Case { const char* sample; int streamId, subStreamId; const char* ext; const char* codec; const char* format; };
  const Case cases[] = {{"pal-dvd-stereo.vob", 0xBD, 0x80, ".AC3", "ac3", "ac3"},
                        {"pal-vcd.mpg", 0xC0, 0x00, ".mp2", "mp2", "mp2"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sample);
    std::string in = samplePath(c.sample);
    ASSERT_TRUE(fileExists(in));
    std::string dir = makeTempDir("asrc-copy-real");
    AudioSource source(in.c_str(), c.streamId, c.subStreamId);
    source.seek(0);
    ASSERT_EQ(source.startCopy((dir + "/a").c_str()), 1);
    source.copyUpTo(source.input()->totalSize());
    source.stop();
    std::string ours = dir + "/a" + c.ext;
    std::string theirs = dir + "/ff." + c.format;
    ASSERT_EQ(runCommand("ffmpeg -nostdin -hide_banner -loglevel quiet -y -i '" + in +
                         "' -map 0:a:0 -c copy -f " + c.format + " '" + theirs + "'"),
              0);
    Bytes a = readFile(ours);
    Bytes b = readFile(theirs);
    ASSERT_GT(a.size(), 100000u);
    EXPECT_EQ(a.size(), b.size());
    EXPECT_TRUE(a == b);
    std::string probe;
    ASSERT_EQ(runCommand("ffprobe -v error -select_streams a:0 -show_entries stream=codec_name "
                         "-of default=nw=1:nk=1 '" + ours + "'", &probe), 0);
    EXPECT_EQ(probe.substr(0, probe.find('\n')), c.codec);
  }
}

}  // namespace
}  // namespace quarn::test
