/*
 * Reads text byte by byte, with CR LF turned into LF and a DOS end mark taken as the end, and
 * looks up configuration values on top of that. With decoding, the reader takes in the whole file
 * at construction and then reads a converted copy in memory; otherwise it reads the caller's file,
 * which must outlive it. Lines pass from nextByte through readLine to the configuration functions.
 * They share one position, so a search that does not start over goes on behind the last line read.
 */
#include "common/text_io.h"

#include <span>

#include "common/text.h"

namespace ftn {

namespace {

std::span<const std::uint8_t> bytesOf(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string wholeFile(platform::File& file) {
  std::string bytes;
  char block[4096];
  for (std::size_t got = file.read(block, sizeof block); got > 0;
       got = file.read(block, sizeof block)) {
    bytes.append(block, got);
  }
  return bytes;
}

}  // namespace

TextReader::TextReader(platform::File& file, TextDecoding decoding) : file_(&file) {
  if (decoding == TextDecoding::kAsWritten || !file.isOpen()) return;
  std::string bytes = wholeFile(file);
  // What stands behind a DOS end mark is never read, so it decides nothing and stays.
  const std::size_t mark = bytes.find(static_cast<char>(kEndOfFileMark));
  DecodedText decoded = decodeTextFile(std::string_view(bytes).substr(0, mark));
  // The mark is put back together with what follows it, so nextByte still stops there and notes
  // that it was seen.
  if (mark != std::string::npos) decoded.text.append(bytes, mark);
  facts_.encoding = decoded.encoding;
  facts_.unmappableLines = std::move(decoded.unmappableLines);
  decoded_ = platform::File::fromMemory(bytesOf(decoded.text));
  file_ = &decoded_;
}

void TextReader::endAt(int byte) {
  ended_ = true;
  markSeen_ = byte == kEndOfFileMark;
}

// A CR needs one byte of look-ahead: "A\r\nB" gives A, LF, B, while "A\rB" gives A, CR, B with the
// B held in pushedBack_ for the next call.
int TextReader::nextByte() {
  if (pushedBack_ >= 0) {
    int byte = pushedBack_;
    pushedBack_ = -1;
    return byte;
  }
  if (ended_) return -1;
  int byte = file_->readByte();
  if (byte < 0 || byte == kEndOfFileMark) {
    endAt(byte);
    return -1;
  }
  if (byte == '\r') {
    int next = file_->readByte();
    if (next == '\n') return '\n';
    if (next < 0 || next == kEndOfFileMark) {
      // The CR was the last byte of the text. It is still returned, and the noted end makes the
      // next call give -1 without reading on.
      endAt(next);
    } else {
      pushedBack_ = next;
    }
  }
  return byte;
}

// The LF stays in the line and counts towards maxChars, so an empty line is "\n" and not mistaken
// for the end. What exceeds maxChars comes with the next call.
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
  file_->seek(0);
  // The look-ahead byte and the end flags belong to the old position; left set, they would deliver
  // a stray byte or end the text at once.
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
  // A line that is just the keyword is refused here, which also keeps the index below within the
  // line.
  if (!startsWithNoCase(line, keyword) || line.size() == keyword.size()) return std::nullopt;
  char after = line[keyword.size()];
  // Keeps a longer word from matching: "Pathname=x" is no value of "Path", but "  Path = in\r\n"
  // gives "in".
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
      // Copied, because the view points into the local line.
      return std::string(*value);
    }
  }
  return std::nullopt;
}

std::optional<TextFileFacts> inspectTextFile(const std::string& path) {
  platform::File file = platform::File::open(path, platform::OpenMode::kRead);
  if (!file.isOpen()) return std::nullopt;
  // The constructor has already decoded the text, so the facts are ready without reading a line.
  TextReader reader(file, TextDecoding::kCp437OrUtf8);
  return reader.facts();
}

bool writeStringZ(platform::File& file, std::string_view text) {
  // The length is given because "\0" taken as a C string is empty and would write nothing.
  return file.write(text) && file.write("\0", 1);
}

bool writeLine(platform::File& file, std::string_view text) {
  return file.write(text) && file.write("\r\n", 2);
}

}  // namespace ftn
