/*
 * Runs TextReader over files held in memory and compares both the lines it hands out and the facts
 * it reports about the encoding. The tests wrap a byte string in a platform::File, put a reader on
 * it and drain it with linesOf. Expected lines are CP437 bytes, except where the reader is left in
 * its as-written mode. The last test needs no reader and asks inspectTextFile for a path that
 * cannot be opened.
 */
#include "common/text_io.h"

#include <gtest/gtest.h>

#include <span>
#include <vector>

#include "common/cp437.h"

using namespace ftn::literals;

namespace ftn {
namespace {

// The cast is there because char may be signed while the file takes unsigned bytes; values from
// 0x80 up arrive unchanged.
platform::File fileOf(std::string_view bytes) {
  return platform::File::fromMemory(
      {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

// Reads on from wherever the reader stands, so a second pass over the same reader needs rewind()
// first. Each entry keeps its LF if the piece had one.
std::vector<std::string> linesOf(TextReader& reader, std::size_t maxChars = 159) {
  std::vector<std::string> lines;
  std::string line;
  while (reader.readLine(line, maxChars)) lines.push_back(line);
  return lines;
}

TEST(TextReaderDecoding, Utf8FilesAreReadAsTheirCp437Twins) {
  struct Case {
    const char* name;
    std::string_view bytes;
    std::vector<std::string> lines;  // CP437
    bool utf8;
    std::vector<int> unmappableLines;
  };
  // The twin case is not UTF-8 because 0x81 cannot start a character there. In the last case the
  // two 0x81 bytes would spoil the UTF-8 verdict if detection looked past 0x1A.
  const Case cases[] = {
      {"UTF-8 with CR LF",
       "Suche_nach = ABS:\"Günter Weiß\"\r\nAktion = Kill\r\n",
       {std::string("Suche_nach = ABS:\"Günter Weiß\"\n"_cp.view()), "Aktion = Kill\n"},
       true,
       {}},
      {"byte-order mark is no part of the first line",
       "\xEF\xBB\xBFKriterium = x\n",
       {"Kriterium = x\n"},
       true,
       {}},
      {"CP437 twin reads the same",
       "Suche_nach = ABS:\"G\x81nter Wei\xE1\"\r\n",
       {std::string("Suche_nach = ABS:\"Günter Weiß\"\n"_cp.view())},
       false,
       {}},
      {"unmappable characters become '?' and are named by line",
       "a\nPreis: 5 €\nGrüße\n",
       {"a\n", "Preis: 5 ?\n", std::string("Grüße\n"_cp.view())},
       true,
       {2}},
      {"nothing behind the DOS end mark is read or decides",
       "Grüße\r\n\x1A\x81\x81",
       {std::string("Grüße\n"_cp.view())},
       true,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::File file = fileOf(c.bytes);
    TextReader reader(file, TextDecoding::kCp437OrUtf8);
    EXPECT_EQ(linesOf(reader), c.lines);
    EXPECT_EQ(reader.facts().readAsUtf8(), c.utf8);
    EXPECT_EQ(reader.facts().unmappableLines, c.unmappableLines);
  }
}

TEST(TextReaderDecoding, LineLengthCountsCp437Characters) {
  // 159 umlauts are 318 bytes of UTF-8 but one line of 159 characters, as in CP437.
  std::string utf8;
  // One character more than a line holds: if bytes were counted, the first piece would end after
  // 79 umlauts and a half.
  for (int i = 0; i < 160; ++i) utf8 += "ü";
  utf8 += "\n";
  platform::File file = fileOf(utf8);
  TextReader reader(file, TextDecoding::kCp437OrUtf8);
  std::vector<std::string> lines = linesOf(reader);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::string(159, '\x81'));
  EXPECT_EQ(lines[1], "\x81\n");
}

TEST(TextReaderDecoding, RewindReadsTheConvertedFileAgain) {
  platform::File file = fileOf("\xEF\xBB\xBFGrüße\n");
  TextReader reader(file, TextDecoding::kCp437OrUtf8);
  std::vector<std::string> first = linesOf(reader);
  reader.rewind();
  EXPECT_EQ(linesOf(reader), first);
  // Comparing the two passes alone would also succeed if both were empty or both kept the
  // byte-order mark.
  EXPECT_EQ(first, std::vector<std::string>{std::string("Grüße\n"_cp.view())});
}

TEST(TextReaderDecoding, AsWrittenLeavesTheBytes) {
  // The constructor without a decoding does no detection, so the UTF-8 bytes come out unconverted
  // and the facts stay at CP437.
  platform::File file = fileOf("Grüße\n");
  TextReader reader(file);
  EXPECT_EQ(linesOf(reader), std::vector<std::string>{"Grüße\n"});
  EXPECT_FALSE(reader.facts().readAsUtf8());
}

TEST(InspectTextFile, MissingFileIsNothing) {
  EXPECT_FALSE(inspectTextFile("/nonexistent/sievix-test/FILTER.TXT").has_value());
}

}  // namespace
}  // namespace ftn
