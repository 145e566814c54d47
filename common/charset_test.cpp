/*
 * Checks the conversions to CP437 and back, the detection of a file's encoding and the reading of
 * character-set kludges. Most tests run a table of named cases through one function, with
 * SCOPED_TRACE putting the case's name into a failure message. Expected texts with umlauts or box
 * characters are written readably and turned into CP437 at compile time by _cp, while the UTF-8
 * inputs are plain literals, so the source itself has to stay UTF-8.
 */
#include "common/charset.h"

#include <gtest/gtest.h>

#include "common/cp437.h"

using namespace ftn::literals;

namespace ftn {
namespace {

TEST(ReadUtf8Character, WellFormedAndMalformedSequences) {
  struct Case {
    const char* name;
    std::string_view text;
    char32_t codePoint;  // when well-formed
    std::size_t length;
    bool wellFormed;
  };
  // Malformed rows all expect length 1, even where several bytes belong to the bad sequence,
  // because the reader goes on at the very next byte. The literal with C3 is split before the 'A',
  // which would otherwise be read as a further hex digit of the escape.
  const Case cases[] = {
      {"ASCII", "A", U'A', 1, true},
      {"two bytes", "\xC3\xBC", U'ü', 2, true},
      {"three bytes", "\xE2\x94\x80", U'─', 3, true},
      {"four bytes", "\xF0\x9F\x98\x80", 0x1F600, 4, true},
      {"highest code point", "\xF4\x8F\xBF\xBF", 0x10FFFF, 4, true},
      {"stray continuation byte", "\x80", 0, 1, false},
      {"overlong two-byte form", "\xC0\x80", 0, 1, false},
      {"overlong three-byte form", "\xE0\x80\xAF", 0, 1, false},
      {"surrogate", "\xED\xA0\x80", 0, 1, false},
      {"above U+10FFFF", "\xF4\x90\x80\x80", 0, 1, false},
      {"cut at the end", "\xE2\x94", 0, 1, false},
      {"lead followed by ASCII",
       "\xC3"
       "A",
       0, 1, false},
      {"lead byte F5", "\xF5\x80\x80\x80", 0, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Utf8Character character = readUtf8Character(c.text, 0);
    EXPECT_EQ(character.wellFormed, c.wellFormed);
    EXPECT_EQ(character.length, c.length);
    // The code point has a meaning only for well-formed characters; the 0 in the other rows is a
    // filler.
    if (c.wellFormed) {
      EXPECT_EQ(character.codePoint, c.codePoint);
    }
  }
}

TEST(Utf8ToCp437, EveryCp437ByteComesBackFromItsUtf8Form) {
  std::string all;
  for (int byte = 1; byte < 256; ++byte) all += static_cast<char>(byte);
  // Starts at a value the call cannot leave standing unnoticed: the 0 expected below shows that
  // the count is written even when nothing was replaced.
  std::size_t replaced = 99;
  EXPECT_EQ(utf8ToCp437(cp437ToUtf8(all), &replaced), all);
  EXPECT_EQ(replaced, 0u);
}

TEST(Utf8ToCp437, CharactersWithoutCp437FormBecomeQuestionMarks) {
  struct Case {
    const char* name;
    std::string_view utf8;
    std::string_view cp437;
    std::size_t replaced;
  };
  // The count is of characters, not bytes: the emoji has four bytes but gives one '?', and the two
  // quotation marks give two. In 'Gr\x81e' the 0x81 is a stray continuation byte, so it is
  // replaced although CP437 itself has a letter there.
  const Case cases[] = {
      {"umlauts and sharp s", "Günter Weiß", "Günter Weiß"_cp.view(), 0},
      {"euro sign", "5 €", "5 ?", 1},
      {"emoji", "a\xF0\x9F\x98\x80z", "a?z", 1},
      {"German quotes", "„x“", "?x?", 2},
      {"malformed byte", "a\xFFz", "a?z", 1},
      {"CP437 byte that is no UTF-8",
       "Gr\x81"
       "e",
       "Gr?e", 1},
      {"line ends stay", "a\r\nb\r", "a\r\nb\r", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t replaced = 0;
    EXPECT_EQ(utf8ToCp437(c.utf8, &replaced), c.cp437);
    EXPECT_EQ(replaced, c.replaced);
  }
}

TEST(DetectTextEncoding, ByteOrderMarkOrWellFormedMultiByteUtf8) {
  struct Case {
    const char* name;
    std::string_view bytes;
    TextEncoding encoding;
    bool byteOrderMark;
  };
  // The cases at the border matter most. A single 0x81 behind a good UTF-8 umlaut turns the whole
  // text to CP437, yet the same byte behind a byte-order mark does not. C3 BC would be two
  // box-drawing characters in CP437, but being well-formed it is taken for UTF-8.
  const Case cases[] = {
      {"UTF-8 umlauts", "Suche_nach = ABS:\"Günter Weiß\"\n", TextEncoding::kUtf8, false},
      {"byte-order mark, ASCII behind", "\xEF\xBB\xBFKriterium = x\n", TextEncoding::kUtf8, true},
      {"byte-order mark, malformed behind", "\xEF\xBB\xBF\x81", TextEncoding::kUtf8, true},
      {"plain ASCII", "Kriterium = Werbung\r\n", TextEncoding::kCp437, false},
      {"empty", "", TextEncoding::kCp437, false},
      {"CP437 umlauts", "G\x81nter Wei\xE1\r\n", TextEncoding::kCp437, false},
      {"UTF-8 with one CP437 byte", "Günter \x81", TextEncoding::kCp437, false},
      {"CP437 that happens to be UTF-8 form", "\xC3\xBC", TextEncoding::kUtf8, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DetectedEncoding detected = detectTextEncoding(c.bytes);
    EXPECT_EQ(detected.encoding, c.encoding);
    EXPECT_EQ(detected.byteOrderMark, c.byteOrderMark);
  }
}

TEST(DecodeTextFile, NamesTheLinesWithUnmappableCharactersOnce) {
  DecodedText decoded = decodeTextFile("\xEF\xBB\xBFPreis 5 € oder 6 €\nGrüße\r\n😀\n");
  EXPECT_EQ(decoded.encoding.encoding, TextEncoding::kUtf8);
  EXPECT_TRUE(decoded.encoding.byteOrderMark);
  EXPECT_EQ(decoded.text, "Preis 5 ? oder 6 ?\nGrüße\r\n?\n"_cp.view());
  EXPECT_EQ(decoded.unmappableLines, (std::vector<int>{1, 3}));
}

TEST(DecodeTextFile, Cp437FileStandsAsItIs) {
  // The 0x81 begins no UTF-8 sequence, so the file counts as CP437 and is copied byte for byte,
  // the CR and the closing 0x1A included.
  const std::string_view bytes = "G\x81nter\r\n\x1A";
  DecodedText decoded = decodeTextFile(bytes);
  EXPECT_EQ(decoded.encoding.encoding, TextEncoding::kCp437);
  EXPECT_EQ(decoded.text, bytes);
  EXPECT_TRUE(decoded.unmappableLines.empty());
}

TEST(EncodeTextFile, WritesTheEncodingTheFileWasReadIn) {
  // The view may outlive this statement because the literal's converted array has static storage.
  const std::string_view text = "Kriterium = Grüße\r\n"_cp.view();
  EXPECT_EQ(encodeTextFile(text, {TextEncoding::kCp437, false}), text);
  EXPECT_EQ(encodeTextFile(text, {TextEncoding::kUtf8, false}), "Kriterium = Grüße\r\n");
  const std::string withMark = encodeTextFile(text, {TextEncoding::kUtf8, true});
  EXPECT_EQ(withMark, "\xEF\xBB\xBFKriterium = Grüße\r\n");
  // Reading the result back must give both the text and the mark, so that a file can be read and
  // written again without changing its form.
  DecodedText back = decodeTextFile(withMark);
  EXPECT_EQ(back.text, text);
  EXPECT_TRUE(back.encoding.byteOrderMark);
}

TEST(CharsetOfKludges, RealWorldSpellings) {
  struct Case {
    const char* name;
    std::string_view kludges;
    Charset charset;
  };
  // The 0x01 stands in a literal of its own before 'CHRS' because C is a hex digit and would be
  // drawn into the escape; before 'PID' and 'TZUTC' no split is needed. Rows that expect kCp437
  // reach it in different ways: by name, by an unknown or empty identifier, or because no kludge
  // matches.
  const Case cases[] = {
      {"UTF-8 level 4",
       "\x01PID: GED\r\x01"
       "CHRS: UTF-8 4\r",
       Charset::kUtf8},
      {"LATIN-1 level 2",
       "\x01"
       "CHRS: LATIN-1 2\r",
       Charset::kLatin1},
      {"CP866 level 2",
       "\x01"
       "CHRS: CP866 2\r\x01TZUTC: 0300\r",
       Charset::kCp866},
      {"CHARSET spelling",
       "\x01"
       "CHARSET: LATIN-1\r",
       Charset::kLatin1},
      {"IBMPC is CP437",
       "\x01"
       "CHRS: IBMPC 2\r",
       Charset::kCp437},
      {"CP850",
       "\x01"
       "CHRS: CP850 2\r",
       Charset::kCp850},
      {"ISO name, lower case",
       "\x01"
       "chrs: iso-8859-1 2\r",
       Charset::kLatin1},
      {"no blank behind the colon",
       "\x01"
       "CHRS:UTF-8 4\r",
       Charset::kUtf8},
      {"line ended by CR LF",
       "\x01"
       "CHRS: UTF-8 4\r\n",
       Charset::kUtf8},
      {"last line without CR",
       "\x01"
       "CHRS: CP866 2",
       Charset::kCp866},
      {"no CHRS kludge", "\x01PID: GED\r\x01TZUTC: 0100\r", Charset::kCp437},
      {"empty kludges", "", Charset::kCp437},
      {"set not known here",
       "\x01"
       "CHRS: KOI8-R 2\r",
       Charset::kCp437},
      {"the first kludge counts",
       "\x01"
       "CHRS: CP866 2\r\x01"
       "CHRS: UTF-8 4\r",
       Charset::kCp866},
      {"CHRS only in a kludge's value", "\x01PID: CHRS: UTF-8\r", Charset::kCp437},
      {"empty identifier",
       "\x01"
       "CHRS:\r",
       Charset::kCp437},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(charsetOfKludges(c.kludges), c.charset);
  }
}

TEST(ToCp437, EachSetGivesTheCp437FormsThatExist) {
  struct Case {
    const char* name;
    Charset charset;
    std::string_view text;
    std::string_view cp437;
  };
  // Each '?' stands for one character of the source set. LATIN-1 0xA4 is the currency sign and
  // 0x85 a control, neither of them in CP437; CP850 0x9B is U+00F8. The six CP866 letters give six
  // '?' and the ASCII full stop stays, while the degree sign and box characters keep their byte
  // values.
  const Case cases[] = {
      {"UTF-8", Charset::kUtf8, "Günter Weiß €", "Günter Weiß ?"_cp.view()},
      {"LATIN-1", Charset::kLatin1, "G\xFCnter Wei\xDF \xA4", "Günter Weiß ?"_cp.view()},
      {"LATIN-1 C1 control", Charset::kLatin1, "a\x85z", "a?z"},
      {"CP850 shares the umlauts", Charset::kCp850, "G\x81nter Wei\xE1", "Günter Weiß"_cp.view()},
      {"CP850 o-slash has no CP437 form", Charset::kCp850, "\x9B", "?"},
      {"CP850 box corner moved", Charset::kCp850, "\xC8", "╚"_cp.view()},
      {"CP866 Cyrillic", Charset::kCp866, "\x8F\xE0\xA8\xA2\xA5\xE2.", "??????."},
      {"CP866 degree and box", Charset::kCp866, "\xF8\xB0\xCD", "°░═"_cp.view()},
      {"CP437 as it is", Charset::kCp437, "G\x81nter\x80", "G\x81nter\x80"},
      {"ASCII and line ends stay", Charset::kCp866, "a\rb\r\n", "a\rb\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(toCp437(c.charset, c.text), c.cp437);
  }
}

}  // namespace
}  // namespace ftn
