// The program loads its plug-ins from its own folder: a copy of quarn-mpeg
// in a folder without plug-ins reports the three messages and fails; beside
// the recording plug-in it converts through it, and so it does in the
// installed layout (bin/ and lib/quarn-mpeg/), also started through a link.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "TestPlugins.h"
#include "support/Samples.h"

namespace quarn {
namespace {

std::string programCopyIn(const std::string& folder) {
  EXPECT_TRUE(test::fileExists(test::binPath("quarn-mpeg"))) << "build quarn-mpeg first";
  std::string copy = folder + "/quarn-mpeg";
  std::ifstream in(test::binPath("quarn-mpeg"), std::ios::binary);
  std::ofstream out(copy, std::ios::binary);
  out << in.rdbuf();
  out.close();
  ::chmod(copy.c_str(), 0755);
  return copy;
}

std::string convertCommand(const std::string& program, const std::string& home) {
  return "cd / && HOME='" + home + "' XDG_CONFIG_HOME='" + home + "' '" + program + "' convert '" +
         test::realSamplePath("xineui_logo.mpg") + "' -o '" + home + "/out' --frames 3 --audio none --quiet 2>&1";
}

TEST(ProgramFolder, NoPluginBesideTheProgramIsFatalWithANonZeroExitCode) {
  std::string folder = test::pluginFolderWith("", "");
  std::string home = test::makeTempDir("home");
  std::string output;
  int code = test::runCommand(convertCommand(programCopyIn(folder), home), &output);
  EXPECT_NE(code, 0);
  std::size_t mpeg = output.find("There was a problem loading the MPEG plugin.");
  std::size_t avi = output.find("There was a problem loading the AVI plugin.");
  std::size_t fatal = output.find("There was a problem loading the plugins.\nProgram will exit.");
  ASSERT_NE(mpeg, std::string::npos) << output;
  ASSERT_NE(avi, std::string::npos) << output;
  ASSERT_NE(fatal, std::string::npos) << output;
  EXPECT_LT(mpeg, avi);
  EXPECT_LT(avi, fatal);
}

TEST(ProgramFolder, PluginBesideTheProgramIsUsed) {
  std::string folder = test::pluginFolderWith("mpeg", "");
  std::string home = test::makeTempDir("home");
  std::string output;
  int code = test::runCommand(convertCommand(programCopyIn(folder), home), &output);
  EXPECT_EQ(code, 0) << output;
  test::RecordingLog log = test::readRecordingLog(home + "/out.m1v");
  ASSERT_TRUE(log.present) << output;
  ASSERT_EQ(log.frames.size(), 4u);
  EXPECT_EQ(log.frames[3].status, 2);
}

TEST(ProgramFolder, InstalledLayoutFindsThePluginsFromTheRealPath) {
  const std::filesystem::path root = test::makeTempDir("installed");
  std::filesystem::create_directories(root / "bin");
  const std::filesystem::path plugins = root / "bin" / QUARN_PLUGIN_DIR_FROM_BIN;
  std::filesystem::create_directories(plugins.parent_path());
  std::filesystem::rename(test::pluginFolderWith("mpeg", ""), plugins);
  const std::string program = programCopyIn((root / "bin").string());
  // Started through a link from elsewhere: the link's folder has no plug-ins.
  const std::string link = test::makeTempDir("links") + "/qm";
  ASSERT_EQ(::symlink(program.c_str(), link.c_str()), 0);
  for (const std::string& start : {program, link}) {
    std::string home = test::makeTempDir("home");
    std::string output;
    EXPECT_EQ(test::runCommand(convertCommand(start, home), &output), 0) << start << "\n" << output;
    EXPECT_TRUE(test::readRecordingLog(home + "/out.m1v").present) << start << "\n" << output;
  }
}

}  // namespace
}  // namespace quarn
