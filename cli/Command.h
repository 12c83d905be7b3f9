// The quarn-mpeg program's sub-commands. Each command lives in its own file
// and registers itself with a static CommandRegistrar.
#pragma once

#include <string>
#include <vector>

namespace quarn::cli {

struct Command {
  const char* name;   // "info", "decode", ...
  const char* usage;  // one line: "info FILE [--search-kb N] ..."
  // args excludes the program and command names. Returns the exit code.
  int (*run)(const std::vector<std::string>& args);
};

void registerCommand(const Command& command);

struct CommandRegistrar {
  explicit CommandRegistrar(const Command& command) { registerCommand(command); }
};

// A small option scanner shared by the commands: flags take their value from
// the next argument ("--frames 10"); anything not starting with "--" is a
// positional argument. "-" alone and "-o" are handled as written.
class Args {
public:
  explicit Args(const std::vector<std::string>& args) : args_(args), used_(args.size(), false) {}
  // The value after flag; false when the flag is absent. A flag given without
  // a value sets missingValue().
  bool value(const std::string& flag, std::string* out);
  // Every value of a repeatable flag, in order.
  std::vector<std::string> values(const std::string& flag);
  bool has(const std::string& flag);  // a flag without a value
  // Positional arguments that are not flags or flag values.
  std::vector<std::string> positional();
  // The first argument no call above consumed and that is not positional
  // ("--bogus"), or empty.
  std::string unknownFlag() const;
  const std::string& missingValue() const { return missing_; }

private:
  const std::vector<std::string>& args_;
  std::vector<bool> used_;
  std::string missing_;
};

// Parses a stream id written in hex ("0xE0", "E0") or decimal; false on junk.
bool parseStreamId(const std::string& text, int* id);

}  // namespace quarn::cli
