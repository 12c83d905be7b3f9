// A small JSON writer for the machine-readable reports (info --json,
// convert --report-json): objects and arrays nested in call order, written
// with two spaces of indentation, one member or element per line. Strings
// are escaped as RFC 8259 asks (quote, backslash, the control characters;
// bytes that are not valid UTF-8 become U+FFFD, so the output always
// parses); numbers that are not finite are written as null.
//
// Usage: JsonWriter w; w.beginObject(); w.key("size"); w.value(int64_t{5});
//        w.endObject(); w.text() -> "{\n  \"size\": 5\n}\n"
// One thread; the text grows in memory.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quarn {

class JsonWriter {
public:
  void beginObject();
  void endObject();
  void beginArray();
  void endArray();
  // The next member's name (inside an object).
  void key(std::string_view name);
  void value(std::string_view text);
  void value(const char* text) { value(std::string_view(text ? text : "")); }
  void value(const std::string& text) { value(std::string_view(text)); }
  void value(int64_t number);
  void value(int number) { value(static_cast<int64_t>(number)); }
  void value(uint32_t number) { value(static_cast<int64_t>(number)); }
  void value(uint64_t number);
  // Written with up to `decimals` digits after the point, trailing zeros cut.
  void value(double number, int decimals = 6);
  void value(bool flag);
  void null();

  // key() followed by value().
  template <typename T>
  void member(std::string_view name, const T& v) {
    key(name);
    value(v);
  }
  void member(std::string_view name, double number, int decimals) {
    key(name);
    value(number, decimals);
  }
  void memberNull(std::string_view name) {
    key(name);
    null();
  }

  // The document so far; complete once every object and array is closed
  // (then ends with a newline).
  const std::string& text() const { return out_; }

  // The JSON string literal of text, quotes included.
  static std::string quoted(std::string_view text);

private:
  void beforeValue();
  void open(char bracket);
  void close(char bracket);
  void newline();

  struct Level {
    bool empty = true;
  };
  std::string out_;
  std::vector<Level> levels_;
  bool afterKey_ = false;
};

}  // namespace quarn
