/*
 * Pins down the text helpers that other code builds on: searching, cutting lines, trimming,
 * padding, fixed-width record fields, number reading, CP437 conversion and formatting. Most inputs
 * are CP437 bytes, so one character is one byte and offsets can be counted by hand. The tests are
 * independent of each other, and several use tables whose case name is put into the failure trace.
 */
#include "common/text.h"

#include <gtest/gtest.h>

#include "common/cp437.h"

using namespace ftn::literals;

namespace ftn {
namespace {

TEST(FindText, TableOfCases) {
  struct Case {
    const char* name;
    std::string_view text;
    std::string_view needle;
    // Offsets count from the beginning of the text, not from `start`, and -1 means not found. An
    // empty needle is expected to give -1, unlike std::string_view::find, which would return a
    // position.
    std::size_t start;
    long exact;
    long noCase;
  };
  // Converted to CP437 first, so "Grüße an " takes 9 bytes and the name is found at 9; in UTF-8
  // the two-byte characters would move it to 11.
  const std::string_view gruesse = "Grüße an MÜLLER"_cp.view();
  const std::string_view mueller = "müller"_cp.view();
  const Case cases[] = {
      {"umlauts fold", gruesse, mueller, 0, -1, 9},
      {"empty needle", "abc", "", 0, -1, -1},
      {"empty needle in empty text", "", "", 0, -1, -1},
      {"found at start", "abc", "ab", 0, 0, 0},
      {"start after occurrence", "abcab", "ab", 1, 3, 3},
      {"needle at the very end", "xxab", "ab", 0, 2, 2},
      {"needle longer than text", "ab", "abc", 0, -1, -1},
      {"backtick matches apostrophe", "it`s", "it's", 0, -1, 0},
      {"A-ring matches plain a", "\x8F", "a", 0, -1, 0},
      {"a-ring is no plain a", "\x86", "a", 0, -1, -1},
      {"start beyond text", "abc", "a", 5, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(findText(c.text, c.needle, c.start), c.exact);
    EXPECT_EQ(findTextNoCase(c.text, c.needle, c.start), c.noCase);
  }
}

TEST(NextLine, DeliversPiecesAndDropsUnterminatedLastLine) {
  // The return value is the offset of the following line. CR LF at 1 and 2 is passed as one line
  // end, giving 3; the lone CR at 4 gives 5. "C" has no line end, so the call returns -1 and
  // empties the line.
  std::string_view text = "A\r\nB\rC";
  std::string_view line;
  EXPECT_EQ(nextLine(text, 0, line), 3);
  EXPECT_EQ(line, "A");
  EXPECT_EQ(nextLine(text, 3, line), 5);
  EXPECT_EQ(line, "B");
  EXPECT_EQ(nextLine(text, 5, line), -1);
  EXPECT_EQ(line, "");
}

TEST(NextLine, CutsLongLinesIntoPiecesOf158) {
  // A line of 159 characters with its CR behind it is still whole. With 160, the first piece is
  // cut at 158 and the other two characters come with the next call.
  std::string exact(159, 'x');
  exact += '\r';
  std::string_view line;
  EXPECT_EQ(nextLine(exact, 0, line), 160);
  EXPECT_EQ(line.size(), 159u);

  std::string longer(160, 'y');
  longer += '\r';
  // Here the offset advances by exactly the piece's length, as no line end was consumed. takeLine
  // in formats/message_body.cpp recognizes a cut line by this equality.
  EXPECT_EQ(nextLine(longer, 0, line), 158);
  EXPECT_EQ(line.size(), 158u);
  EXPECT_EQ(nextLine(longer, 158, line), 161);
  EXPECT_EQ(line, "yy");
}

TEST(Trim, RemovesTheRightCharacters) {
  // The explicit string_view picks the overload that returns a shortened view; the std::string
  // calls further down change their argument in place.
  EXPECT_EQ(trimLeft(std::string_view(" \t x \r\n")), "x \r\n");
  EXPECT_EQ(trimRight(std::string_view(" x \t\r\n\v\f")), " x");
  EXPECT_EQ(trimBoth(std::string_view("\t x y \r")), "x y");
  std::string text = "  \r\n";  // CR and LF are not leading blanks
  trimLeft(text);
  EXPECT_EQ(text, "\r\n");
  trimBoth(text);
  EXPECT_EQ(text, "");
}

TEST(UpperAscii, LeavesUmlautsAlone) {
  // 0x84 is a lower-case umlaut in CP437 and has to come through unchanged, as only a to z are
  // raised.
  std::string text = "abc\x84z";
  upperAscii(text);
  EXPECT_EQ(text, "ABC\x84Z");
}

TEST(PadField, FillsBehindTheNulOnlyForShortStrings) {
  // The text fills 0 to 4 and its NUL stands at 5, so the filler covers 6 to 35.
  char field[36] = "Sysop";
  padField(field, sizeof field, '\x7F');
  EXPECT_EQ(std::string_view(field), "Sysop");
  EXPECT_EQ(field[5], '\0');
  for (std::size_t i = 6; i < sizeof field; ++i) EXPECT_EQ(field[i], '\x7F') << i;

  char full[36];
  std::string name(35, 'n');
  std::copy(name.begin(), name.end(), full);
  // The NUL takes the last byte, which leaves nothing to fill; it also ends the string_view built
  // from the array below.
  full[35] = '\0';
  padField(full, sizeof full, '\x7F');
  EXPECT_EQ(std::string_view(full), name);
}

// A field of 4 bytes at offset 1, between two bytes that must stay as they are.
TEST(FixedText, DecodesAndEncodesTheFieldOnly) {
  struct Case {
    const char* name;
    // Built with an explicit length where it holds NULs, since a plain literal would end at the
    // first one.
    std::string field;  // the field's 4 bytes
    std::string text;
  };
  const Case cases[] = {
      {"a short text, NUL-padded", std::string("ab\0\0", 4), "ab"},
      {"an empty text", std::string(4, '\0'), ""},
      {"a text filling the field has no NUL", "abcd", "abcd"},
      {"bytes from 0x80 up", std::string("\x84\x94\0\0", 4), "\x84\x94"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::array<std::uint8_t, 6> record{};
    record[0] = 0xAA;  // 0 before the field
    for (std::size_t i = 0; i < 4; ++i) record[1 + i] = static_cast<std::uint8_t>(c.field[i]);
    record[5] = 0xBB;  // 5 behind the field
    EXPECT_EQ(decodeFixedText(record, 1, 4), c.text);

    // The field starts out as 0xEE, so a padding byte that encoding failed to write as NUL would
    // show up. Comparing the whole record also checks the neighbours 0xAA and 0xBB.
    std::array<std::uint8_t, 6> encoded = {0xAA, 0xEE, 0xEE, 0xEE, 0xEE, 0xBB};
    encodeFixedText(encoded, 1, 4, c.text);
    EXPECT_EQ(encoded, record);
  }
}

TEST(FixedText, DecodingStopsAtTheFirstNulAndEncodingCutsToTheField) {
  const std::array<std::uint8_t, 4> field = {'a', 0, 'b', 0};
  EXPECT_EQ(decodeFixedText(field, 0, 4), "a");
  std::array<std::uint8_t, 5> encoded{};
  // The fifth byte must keep 0xEE: six characters are cut to four, and no NUL is written behind a
  // full field.
  encoded.fill(0xEE);
  encodeFixedText(encoded, 0, 4, "abcdef");
  EXPECT_EQ(encoded, (std::array<std::uint8_t, 5>{'a', 'b', 'c', 'd', 0xEE}));
}

TEST(EnsureBackslash, AppendsOnlyWhenMissing) {
  // The separator added is '/', but a path that already ends in a backslash is left as it is.
  EXPECT_EQ(withTrailingSeparator("in"), "in/");
  EXPECT_EQ(withTrailingSeparator("in/"), "in/");
  EXPECT_EQ(withTrailingSeparator("C:\\IN\\"), "C:\\IN\\");
  EXPECT_EQ(withTrailingSeparator("."), "./");
}

TEST(ReadInteger, ReadsLikeAtoi) {
  struct Case {
    std::string_view text;
    long value;
  };
  // Reading stops at the first character that is no decimal digit, so " 0x10" yields 0. Text
  // without a number yields 0 too, which callers cannot tell from a real zero.
  const Case cases[] = {{"  42x", 42}, {"-7", -7}, {"+3", 3}, {"ON", 0}, {"", 0}, {" 0x10", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(readInteger(c.text), c.value);
  }
}

TEST(Cp437, LiteralsBecomeCp437Bytes) {
  // The literal is split because a hex escape takes in all hex digits behind it, and the 'e' would
  // become part of \xE1.
  EXPECT_EQ("Größe"_cp.view(),
            "Gr\x94\xE1"
            "e");
  EXPECT_EQ("■─"_cp.view(), "\xFE\xC4");
  EXPECT_EQ(cp437ToUtf8("Gr\x94\xE1"
                        "e \xFE"),
            "Größe ■");
}

TEST(FormatText, HandlesLongResults) {
  // The result has 1001 characters, to show that long output is not cut.
  std::string big(1000, 'z');
  EXPECT_EQ(formatText("%s!", big.c_str()), big + "!");
  EXPECT_EQ(formatText("%02i:%s", 5, "x"), "05:x");
}

}  // namespace
}  // namespace ftn
