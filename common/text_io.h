// Text files in the style of the system's configuration: lines of at most 159 characters,
// CR LF or LF line ends, ';' comment lines, KEYWORD = value lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/charset.h"
#include "common/ftn_vocabulary.h"
#include "platform/platform.h"

namespace ftn {

// How a reader takes the bytes of a file.
enum class TextDecoding {
  kAsWritten,    // as they stand: nodelists, the system's own files
  kCp437OrUtf8,  // a file that people write: one written in UTF-8 is read as CP437
};

// What reading a text file found out about it.
struct TextFileFacts {
  DetectedEncoding encoding;
  // Lines (from 1, as an editor counts them) with characters that CP437 has no form for;
  // they were read as '?'.
  std::vector<int> unmappableLines;

  [[nodiscard]] bool readAsUtf8() const { return encoding.encoding == TextEncoding::kUtf8; }
};

// Reads a file as DOS text mode does: CR LF becomes LF, and a byte 0x1A ends the file.
class TextReader {
 public:
  explicit TextReader(platform::File& file) : file_(&file) {}
  // With kCp437OrUtf8 the file is read whole at once (up to a byte 0x1A) and, when it is
  // UTF-8 (detectTextEncoding), converted to CP437; the lines then come from memory, as
  // they would from a file written in CP437.
  TextReader(platform::File& file, TextDecoding decoding);
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;

  // The next line of at most `maxChars` characters, keeping its LF; a longer line comes in
  // pieces of `maxChars` characters. False at the end of the file.
  bool readLine(std::string& line, std::size_t maxChars = kMaxLineLength);
  // Back to the start of the file.
  void rewind();
  // True when a byte 0x1A ended the reading (the file stands right behind it), not the end
  // of the file itself.
  [[nodiscard]] bool endedAtMark() const { return markSeen_; }
  // How the file was written (kCp437OrUtf8; always CP437 with kAsWritten).
  [[nodiscard]] const TextFileFacts& facts() const { return facts_; }

 private:
  int nextByte();
  void endAt(int byte);
  platform::File* file_;
  platform::File decoded_;  // the converted file, with kCp437OrUtf8
  TextFileFacts facts_;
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

// How the text file at `path` is written, as a reader with kCp437OrUtf8 finds it (for a
// check of the files a run would read); nothing when it cannot be opened.
[[nodiscard]] std::optional<TextFileFacts> inspectTextFile(const std::string& path);

// Writes the string and one NUL byte.
bool writeStringZ(platform::File& file, std::string_view text);
// Writes the string and CR LF.
bool writeLine(platform::File& file, std::string_view text);

}  // namespace ftn
