/*
 * Runs the converter through a shell with a throwaway configuration folder, taking standard output
 * from runCommand and standard error from a file read back afterwards.
 */
#include "ConvertRunner.h"

#include <fstream>
#include <sstream>

#include "support/Samples.h"

namespace quarn::test {

std::string shellQuote(const std::string& s) {
  std::string q = "'";
  // A quote inside closes the word, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

ConvertResult runConvert(const std::string& args) {
  const std::string dir = makeTempDir("convert-run");
  const std::string errPath = dir + "/stderr";
  ConvertResult r;
  r.exitCode = runCommand("XDG_CONFIG_HOME=" + shellQuote(dir + "/config") + " " + shellQuote(binPath("quarn-mpeg")) +
                              " convert " + args + " 2>" + shellQuote(errPath) + " </dev/null",
                          &r.out);
  std::ifstream err(errPath);
  std::stringstream text;
  text << err.rdbuf();
  r.err = text.str();
  return r;
}

}  // namespace quarn::test
