/*
 * Turns the Preferences struct into text and back, with one key constant shared by the reader and
 * the writer.
 */
#include "settings/Preferences.h"

#include <fstream>
#include <sstream>

#include "settings/SettingsStore.h"

namespace quarn {
namespace {

constexpr const char* kShowSyncReport = "showSyncReport";

}  // namespace

std::string defaultPreferencesPath() {
  std::string path = defaultSettingsPath();
  // The + 1 keeps the slash, so ".../Quarn MPEG/Config" becomes ".../Quarn MPEG/Preferences".
  return path.substr(0, path.rfind('/') + 1) + "Preferences";
}

bool loadPreferences(Preferences* p, const std::string& path) {
  *p = Preferences{};
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  while (std::getline(in, line)) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
    // The value must match exactly: for "1 " or "true" the default stays. If the key occurs twice,
    // the last valid line wins.
    if (key == kShowSyncReport && (value == "0" || value == "1")) p->showSyncReport = value == "1";
  }
  return true;
}

bool savePreferences(const Preferences& p, const std::string& path) {
  std::ostringstream out;
  out << kShowSyncReport << '=' << (p.showSyncReport ? 1 : 0) << '\n';
  const std::string text = out.str();
  return writeFileAtomically(path, text.data(), text.size());
}

}  // namespace quarn
