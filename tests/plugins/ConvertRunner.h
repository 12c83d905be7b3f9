// Runs `quarn-mpeg convert` as a separate process with stored settings of
// its own (a fresh XDG_CONFIG_HOME: the defaults), as a user would.
#pragma once

#include <string>

namespace quarn::test {

struct ConvertResult {
  int exitCode = -1;
  std::string out;  // standard output
  std::string err;  // standard error
};

// args are appended to "quarn-mpeg convert" unchanged (quote as for sh).
ConvertResult runConvert(const std::string& args);

// Single-quotes a word for sh.
std::string shellQuote(const std::string& word);

}  // namespace quarn::test
