/*
 * Moves the settings record between memory and disk as raw bytes and puts defaults in its place
 * when the stored one is missing or has another version. Start-up enters through
 * loadOrDefaultSettings, which loads, tests the version and, if need be, calls applyDefaults,
 * which saves and loads again. Saving goes through writeFileAtomically, which knows nothing of the
 * record and serves the preferences file too.
 */
#include "settings/SettingsStore.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "settings/UiPort.h"

namespace quarn {

namespace {

// mkdir -p for the folder part of path.
void makeParentFolders(const std::string& path) {
  // The search starts at 1 to skip the root slash, and the name after the last slash is not
  // created. mkdir's result is ignored because the folders usually exist; a real failure shows
  // when the file is opened.
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    std::string folder = path.substr(0, slash);
    ::mkdir(folder.c_str(), 0700);
  }
}

bool writeAll(int fd, const void* data, std::size_t bytes) {
  const char* p = static_cast<const char*>(data);
  while (bytes > 0) {
    ssize_t n = ::write(fd, p, bytes);
    // A signal may interrupt the call before anything is written, so it is repeated. A short write
    // just moves p on for the next round.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    bytes -= static_cast<std::size_t>(n);
  }
  return true;
}

// A damaged file may hold texts without their terminating zero; every
// reader of the record treats them as C strings.
void terminateTexts(ConversionSettings& s) {
  s.openFolder[sizeof s.openFolder - 1] = 0;
  s.videoOutputName[sizeof s.videoOutputName - 1] = 0;
  s.browseFolder[sizeof s.browseFolder - 1] = 0;
  s.audioOutputName[sizeof s.audioOutputName - 1] = 0;
}

}  // namespace

std::string homeFolder() {
  const char* home = std::getenv("HOME");
  std::string folder;
  if (home && *home) {
    folder = home;
  } else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) {
    folder = pw->pw_dir;
  }
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string defaultSettingsPath() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored, as if it were not set.
  std::string base = (xdg && *xdg == '/') ? std::string(xdg) : homeFolder() + "/.config";
  return base + "/Quarn Development/Quarn MPEG/Config";
}

bool loadSettings(ConversionSettings& settings, const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::memset(&settings, 0, sizeof settings);
  char* dst = reinterpret_cast<char*>(&settings);
  std::size_t got = 0;
  while (got < sizeof settings) {
    ssize_t n = ::read(fd, dst + got, sizeof settings - got);
    if (n < 0 && errno == EINTR) continue;
    // End of file (0) and a read error both end the loop, and the bytes read so far are kept.
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  terminateTexts(settings);
  return true;
}

bool writeFileAtomically(const std::string& path, const void* data, std::size_t bytes) {
  makeParentFolders(path);
  // The temporary file lies in the target's folder because rename cannot cross file systems. The
  // process id keeps two running programs from writing to the same one.
  std::string temp = path + ".tmp." + std::to_string(::getpid());
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // The data must reach the disk before the rename, or a power loss could leave the final name on
  // an incomplete file.
  bool ok = writeAll(fd, data, bytes) && ::fsync(fd) == 0;
  // close stands first so that it runs even when writing has failed.
  ok = (::close(fd) == 0) && ok;
  if (ok) ok = ::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

bool saveSettings(const ConversionSettings& settings, const std::string& path) {
  return writeFileAtomically(path, &settings, sizeof settings);
}

void applyDefaults(ConversionSettings& settings, const std::string& path, UiPort* ui) {
  fillDefaults(settings, homeFolder().c_str());
  if (saveSettings(settings, path)) {
    // Read back what was stored, as the next start will.
    ConversionSettings readBack;
    // If saving or reading back fails, the defaults filled in above stay in use.
    if (loadSettings(readBack, path) && readBack.version == kSettingsVersion) settings = readBack;
  }
  if (ui) ui->showWelcome();
}

bool loadOrDefaultSettings(ConversionSettings& settings, const std::string& path, UiPort* ui) {
  if (!loadSettings(settings, path) || settings.version != kSettingsVersion) {
    applyDefaults(settings, path, ui);
    return false;
  }
  // This changes the record in memory only; the file gets it with the next save.
  settings.firstRun = 0;
  return true;
}

}  // namespace quarn
