#include "common/text_io.h"

#include "common/text.h"

namespace ftn {

void TextReader::endAt(int byte) {
  ended_ = true;
  markSeen_ = byte == kEndOfFileMark;
}

int TextReader::nextByte() {
  if (pushedBack_ >= 0) {
    int byte = pushedBack_;
    pushedBack_ = -1;
    return byte;
  }
  if (ended_) return -1;
  int byte = file_.readByte();
  if (byte < 0 || byte == kEndOfFileMark) {
    endAt(byte);
    return -1;
  }
  if (byte == '\r') {
    int next = file_.readByte();
    if (next == '\n') return '\n';
    if (next < 0 || next == kEndOfFileMark) {
      endAt(next);
    } else {
      pushedBack_ = next;
    }
  }
  return byte;
}

bool TextReader::readLine(std::string& line, std::size_t maxChars) {
  line.clear();
  while (line.size() < maxChars) {
    int byte = nextByte();
    if (byte < 0) break;
    line += static_cast<char>(byte);
    if (byte == '\n') break;
  }
  return !line.empty();
}

void TextReader::rewind() {
  file_.seek(0);
  pushedBack_ = -1;
  ended_ = false;
  markSeen_ = false;
}

bool readConfigLine(TextReader& reader, std::string& line) {
  while (reader.readLine(line)) {
    if (line[0] != ';') return true;
  }
  return false;
}

std::optional<std::string_view> keywordValue(std::string_view line, std::string_view keyword) {
  line = trimLeft(line);
  if (!startsWithNoCase(line, keyword) || line.size() == keyword.size()) return std::nullopt;
  char after = line[keyword.size()];
  if (after != '=' && after != ' ') return std::nullopt;
  std::size_t equals = line.find('=', keyword.size());
  if (equals == std::string_view::npos) return std::nullopt;
  std::string_view value = line.substr(equals + 1);
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  if (!value.empty() && value.back() == '\n') value.remove_suffix(1);
  if (!value.empty() && value.back() == '\r') value.remove_suffix(1);
  return value;
}

std::optional<std::string> readConfigValue(TextReader& reader, std::string_view keyword,
                                           bool fromStart) {
  if (fromStart) reader.rewind();
  std::string line;
  while (readConfigLine(reader, line)) {
    if (std::optional<std::string_view> value = keywordValue(line, keyword)) {
      return std::string(*value);
    }
  }
  return std::nullopt;
}

bool writeStringZ(platform::File& file, std::string_view text) {
  return file.write(text) && file.write("\0", 1);
}

bool writeLine(platform::File& file, std::string_view text) {
  return file.write(text) && file.write("\r\n", 2);
}

}  // namespace ftn
