/*
 * Gives tests their file paths, whole-file reading and writing, temporary folders and shell
 * commands. Folders made by makeTempDir() are kept in a shared list under a mutex and removed at
 * normal process exit.
 */
#include "support/Samples.h"

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <vector>

namespace quarn::test {

std::string samplePath(const std::string& name) {
  const char* env = std::getenv("QUARN_SAMPLES");
  // An empty QUARN_SAMPLES counts as unset and falls back to the built-in folder.
  return std::string(env && *env ? env : QUARN_SAMPLES_DIR) + "/" + name;
}

std::string realSamplePath(const std::string& name) {
  return std::string(QUARN_REAL_SAMPLES_DIR) + "/" + name;
}

std::string binPath(const std::string& name) { return std::string(QUARN_BIN_DIR) + "/" + name; }

bool fileExists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

// A file that cannot be opened gives the same empty result as an empty file; fileExists() helps
// tell them apart.
std::vector<uint8_t> readFileBytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    std::fclose(f);
  }
  return bytes;
}

bool writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && written;
}

namespace {
std::mutex tempMutex;
std::vector<std::string>& tempDirs() {
  static std::vector<std::string> dirs;
  return dirs;
}
void removeTempDirs() {
  std::error_code ec;
  for (const auto& d : tempDirs()) std::filesystem::remove_all(d, ec);
}
}  // namespace

std::string makeTempDir(const std::string& tag) {
  std::lock_guard<std::mutex> lock(tempMutex);
  std::string tmpl = (std::filesystem::temp_directory_path() / ("quarn-" + tag + "-XXXXXX")).string();
  // mkdtemp replaces the X characters in place, so it needs a writable, null-terminated copy.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data())) return {};
  // The tempDirs() call constructs the list before the handler is registered. Exit runs in reverse
  // order, so the handler still finds the list alive.
  if (tempDirs().empty()) std::atexit(removeTempDirs);
  tempDirs().emplace_back(buf.data());
  return tempDirs().back();
}

std::string shellQuoted(const std::string& text) {
  std::string q = "'";
  // A single quote closes the string, adds an escaped quote and reopens it: it's becomes
  // 'it'\''s'.
  for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

int runCommand(const std::string& command, std::string* out) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return -1;
  char chunk[4096];
  size_t n;
  // Reads to the end even without out, so that the command cannot block on a full pipe. Output is
  // appended to what out already holds.
  while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
    if (out) out->append(chunk, n);
  int status = ::pclose(pipe);
  if (status == -1) return -1;
  // Death by a signal maps to 128 plus its number, so signal 9 gives 137.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace quarn::test
