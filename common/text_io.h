// Text files in the style of the system's configuration: lines of at most 159 characters,
// CR LF or LF line ends, ';' comment lines, KEYWORD = value lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace ftn {

// The byte that ends a DOS text file; what stands behind it is not read.
inline constexpr std::uint8_t kEndOfFileMark = 0x1A;

// Reads a file as DOS text mode does: CR LF becomes LF, and a byte 0x1A ends the file.
class TextReader {
 public:
  explicit TextReader(platform::File& file) : file_(file) {}

  // The next line of at most `maxChars` characters, keeping its LF; a longer line comes in
  // pieces of `maxChars` characters. False at the end of the file.
  bool readLine(std::string& line, std::size_t maxChars = 159);
  // Back to the start of the file.
  void rewind();
  // True when a byte 0x1A ended the reading (the file stands right behind it), not the end
  // of the file itself.
  [[nodiscard]] bool endedAtMark() const { return markSeen_; }

 private:
  int nextByte();
  void endAt(int byte);
  platform::File& file_;
  int pushedBack_ = -1;
  bool ended_ = false;
  bool markSeen_ = false;
};

// The next line that does not begin with ';' (pieces of long lines count as lines, so a
// piece that begins with ';' is passed over too). False at the end of the file.
bool readConfigLine(TextReader& reader, std::string& line);

// When the line (leading blanks and tabs ignored) begins with `keyword` (ASCII case
// ignored), followed by '=' or a blank, with a '=' somewhere behind the keyword: the text
// after that '=' and the blanks behind it, without the line end.
[[nodiscard]] std::optional<std::string_view> keywordValue(std::string_view line,
                                                           std::string_view keyword);

// The value of the next line that holds `keyword`, as keywordValue finds it; with
// `fromStart` the file is read from its beginning, otherwise after the line read last.
// Nothing when no further line holds it. No %NAME% expansion happens here.
[[nodiscard]] std::optional<std::string> readConfigValue(TextReader& reader,
                                                         std::string_view keyword, bool fromStart);

// Writes the string and one NUL byte.
bool writeStringZ(platform::File& file, std::string_view text);
// Writes the string and CR LF.
bool writeLine(platform::File& file, std::string_view text);

}  // namespace ftn
