// The JSON writer: strings escaped as RFC 8259 asks (quotes, backslashes,
// control characters), bytes that are not UTF-8 replaced so the output
// always parses, valid UTF-8 kept; numbers that are not finite written as
// null, fixed decimals without trailing zeros; nesting with commas and
// empty containers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "shell/JsonWriter.h"

namespace quarn {
namespace {

TEST(JsonWriter, EscapesStrings) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"plain", "\"plain\""},
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"C:\\video\\out", "\"C:\\\\video\\\\out\""},
      {"tab\tline\nreturn\r", "\"tab\\tline\\nreturn\\r\""},
      {std::string("nul\0x", 5), "\"nul\\u0000x\""},
      {"\x01\x1f\x7f", "\"\\u0001\\u001f\\u007f\""},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xAC", "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xAC\""},
      {"bad \xFF end", "\"bad \xEF\xBF\xBD end\""},
      {"cut \xE2\x82", "\"cut \xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"overlong \xC0\xAF", "\"overlong \xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"surrogate \xED\xA0\x80", "\"surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const Case& c : cases) EXPECT_EQ(JsonWriter::quoted(c.in), c.out) << c.in;
}

TEST(JsonWriter, WritesNumbersAndNesting) {
  JsonWriter w;
  w.beginObject();
  w.member("int", int64_t{-42});
  w.member("big", uint64_t{18446744073709551615u});
  w.member("seconds", 20.48);
  w.member("third", 1.0 / 3.0, 3);
  w.member("whole", 60.0);
  w.member("nan", std::nan(""));
  w.member("inf", std::numeric_limits<double>::infinity());
  w.member("negative zero", -0.0000001);
  w.member("yes", true);
  w.memberNull("nothing");
  w.key("empty");
  w.beginArray();
  w.endArray();
  w.key("list");
  w.beginArray();
  w.value(1);
  w.beginObject();
  w.endObject();
  w.value("x");
  w.endArray();
  w.endObject();
  EXPECT_EQ(w.text(),
            "{\n"
            "  \"int\": -42,\n"
            "  \"big\": 18446744073709551615,\n"
            "  \"seconds\": 20.48,\n"
            "  \"third\": 0.333,\n"
            "  \"whole\": 60,\n"
            "  \"nan\": null,\n"
            "  \"inf\": null,\n"
            "  \"negative zero\": 0,\n"
            "  \"yes\": true,\n"
            "  \"nothing\": null,\n"
            "  \"empty\": [],\n"
            "  \"list\": [\n"
            "    1,\n"
            "    {},\n"
            "    \"x\"\n"
            "  ]\n"
            "}\n");
}

}  // namespace
}  // namespace quarn
