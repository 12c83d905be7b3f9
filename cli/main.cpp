/*
 * Dispatches the command line: the first argument selects an entry in a shared command table, and
 * the remaining ones go to its run function, whose result becomes the exit code. Args marks each
 * argument it hands out as used. Commands must therefore query flags first, then positional files,
 * and unknownFlag last, since it reports whatever is left.
 */
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "cli/Command.h"
#include "host/ProcessorPaths.h"

namespace quarn::cli {

namespace {
// The map is built on first call, so registration during another file's static initialisation
// finds it ready.
std::map<std::string, Command>& registry() {
  static std::map<std::string, Command> commands;
  return commands;
}
}  // namespace

void registerCommand(const Command& command) { registry()[command.name] = command; }

bool Args::value(const std::string& flag, std::string* out) {
  for (size_t i = 0; i < args_.size(); ++i) {
    if (used_[i] || args_[i] != flag) continue;
    used_[i] = true;
    if (i + 1 >= args_.size()) {
      // False also means the flag is absent; only missing_ tells the two apart.
      missing_ = flag;
      return false;
    }
    // The next word is taken even if it starts with a dash.
    used_[i + 1] = true;
    *out = args_[i + 1];
    return true;
  }
  return false;
}

std::vector<std::string> Args::values(const std::string& flag) {
  std::vector<std::string> all;
  std::string v;
  while (value(flag, &v)) all.push_back(v);
  return all;
}

bool Args::has(const std::string& flag) {
  for (size_t i = 0; i < args_.size(); ++i) {
    if (!used_[i] && args_[i] == flag) {
      used_[i] = true;
      return true;
    }
  }
  return false;
}

std::vector<std::string> Args::positional() {
  std::vector<std::string> out;
  for (size_t i = 0; i < args_.size(); ++i) {
    if (used_[i]) continue;
    const std::string& a = args_[i];
    // Dashed words stay unused for unknownFlag to report; a lone "-" counts as positional.
    if (a.size() > 1 && a[0] == '-' ) continue;
    used_[i] = true;
    out.push_back(a);
  }
  return out;
}

std::string Args::unknownFlag() const {
  for (size_t i = 0; i < args_.size(); ++i)
    if (!used_[i]) return args_[i];
  return {};
}

bool parseStreamId(const std::string& text, int* id) {
  if (text.empty()) return false;
  const char* s = text.c_str();
  int base = 16;
  // Ids are always hexadecimal: "E0" and "0xE0" both give 224, "10" gives 16.
  if (text.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s += 2;
  char* end = nullptr;
  long v = std::strtol(s, &end, base);
  if (!*s || *end || v < 0 || v > 0xFF) return false;
  *id = static_cast<int>(v);
  return true;
}

}  // namespace quarn::cli

static void printUsage(FILE* to) {
  std::fprintf(to, "usage: quarn-mpeg COMMAND [options]\n\ncommands:\n");
  for (const auto& [name, cmd] : quarn::cli::registry()) std::fprintf(to, "  quarn-mpeg %s\n", cmd.usage);
}

int main(int argc, char** argv) {
  if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
    printUsage(argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  auto it = quarn::cli::registry().find(argv[1]);
  if (it == quarn::cli::registry().end()) {
    std::fprintf(stderr, "quarn-mpeg: unknown command '%s'\n", argv[1]);
    printUsage(stderr);
    return 2;
  }
  // As the desktop program does at start-up: the SIMD ("MMX variant") paths
  // are used whenever the processor has them.
  quarn::host::chooseProcessorPaths();
  // The argc check above keeps argv + 2 within range.
  std::vector<std::string> args(argv + 2, argv + argc);
  return it->second.run(args);
}
