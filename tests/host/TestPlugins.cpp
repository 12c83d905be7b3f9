/*
 * Sets up plug-in folders for the host tests and turns the recording plug-in's text log back into
 * data. A folder receives prebuilt variants, copied under the file names the host looks for. In
 * the log, the first word of a line picks the kind of entry and the rest is read in a fixed order,
 * so writer and reader must agree on it. Lines with another tag are skipped.
 */
#include "TestPlugins.h"

#include <fstream>
#include <sstream>

#include "support/Samples.h"

namespace quarn::test {

namespace {
void copyFile(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary);
  out << in.rdbuf();
}
void place(const std::string& variant, const std::string& folder, const char* fileName) {
  if (variant.empty()) return;
  std::string target = folder + "/" + fileName;
  if (variant == "garbage") {
    std::ofstream(target) << "this is not a shared library\n";
    return;
  }
  copyFile(std::string(QUARN_TEST_PLUGIN_DIR) + "/recording_" + variant + ".so", target);
}
}  // namespace

std::string pluginFolderWith(const std::string& mpegVariant, const std::string& aviVariant) {
  std::string folder = makeTempDir("plugins");
  place(mpegVariant, folder, "QuarnMPEGvelintorsk.dll");
  place(aviVariant, folder, "aviout.cm.quarn");
  return folder;
}

RecordingLog readRecordingLog(const std::string& path) {
  RecordingLog log;
  std::ifstream in(path);
  // A missing log is a normal result: present stays false.
  if (!in) return log;
  log.present = true;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string tag;
    fields >> tag;
    if (tag == "R") {
      std::string hex;
      fields >> hex;
      // Two digits make one byte, so "4156" gives 0x41, 0x56; an odd last digit is dropped.
      for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        log.record.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    } else if (tag == "F") {
      FrameLine f;
      fields >> f.call >> f.status >> f.rowSize >> f.checksum >> f.echoedNumber >> f.recordStatus >> f.zeros >>
          f.hasPixels;
      log.frames.push_back(f);
    } else if (tag == "A") {
      BlipLine b;
      fields >> b.blip >> b.size >> b.checksum >> b.rms;
      log.blips.push_back(b);
    } else if (tag == "M") {
      fields >> log.blipMax;
    } else if (tag == "N") {
      std::string name;
      int result = 0;
      fields >> name >> result;
      log.callbackResults[name] = result;
    }
  }
  return log;
}

}  // namespace quarn::test
