/*
 * Checks how a message's raw text is taken apart: first the AREA line, then the control lines that
 * start with \x01. The tables show two modes. By default the kludges end at the first line that is
 * not one, while the messy mode also collects them from further down but leaves PATH and Via lines
 * in the text. MSGID and REPLY values, the other kludges and the character set land in the fields
 * of MessageBody, and body.text keeps what remains.
 */
#include "formats/message_body.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace ftn {
namespace {

TEST(TakeAreaLine, TableOfCases) {
  struct Case {
    const char* name;
    std::string text;
    std::string area;
    std::string rest;
  };
  const Case cases[] = {
      {"blanks and tab after the colon", "AREA: \tPOINTS\rHello\r", "POINTS", "Hello\r"},
      {"case of AREA ignored", "area:x\rText\r", "x", "Text\r"},
      {"line end CR LF", "AREA:X\r\nHi\r", "X", "Hi\r"},
      {"trailing blank kept", "AREA:X \rHi\r", "X ", "Hi\r"},
      {"empty area name", "AREA:\rHi\r", "", "Hi\r"},
      {"long name cut to 79", "AREA:" + std::string(100, 'n') + "\r", std::string(79, 'n'), ""},
      {"no AREA line", "Hello\r", "NetMail", "Hello\r"},
      {"AREA not in the first line", "Hi\rAREA:X\r", "NetMail", "Hi\rAREA:X\r"},
      {"AREA line without CR", "AREA:X", "NetMail", "AREA:X"},
      {"empty text", "", "NetMail", ""},
  };
  // Each row is copied, not bound by reference: the table is const, and MessageText is built here
  // from a pointer to characters that may be changed.
  for (Case c : cases) {
    SCOPED_TRACE(c.name);
    MessageText text{c.text.data(), c.text.size()};
    // A value that no row expects, so the rows that end in "NetMail" or in an empty name prove
    // that the call sets the area even when it finds no AREA line.
    std::string area = "old";
    takeAreaLine(text, area);
    EXPECT_EQ(area, c.area);
    EXPECT_EQ(text.view(), c.rest);
  }
}

// Gives exactly `length` characters including `first`, without a line end, so callers add the "\r"
// themselves. The length must be at least 1, because the first character is overwritten.
std::string longLine(char first, std::size_t length) {
  std::string line(length, 'k');
  line[0] = first;
  return line;
}

TEST(SplitKludges, TableOfCases) {
  struct Case {
    const char* name;
    std::string text;
    bool messy;
    std::string_view msgid;
    std::string_view reply;
    std::string kludges;
    std::string rest;
  };
  const std::string netmail = "\x01MSGID: 2:246/500 12345678\r\x01PID: X\rHello\r\x01Via 2:246/1\r";
  const std::string long400 = longLine('\x01', 400);
  const std::string long158 = longLine('\x01', 158);
  // The \x01 stands at offset 158, right where a second piece begins when a line is taken in
  // pieces of 158 characters: 158 + 7 + 35 = 200. That piece looks like a PID kludge, but it
  // continues a text line and has to stay in the text even in messy mode.
  const std::string text200 = std::string(158, 'a') + "\x01PID: X" + std::string(35, 'b') + "\r";
  // The same trap inside a Via line: "\x01Via " has 5 characters, and with 153 more the inner \x01
  // again lands at offset 158. The second piece must share the fate of the line's start and stay.
  const std::string via200 =
      "\x01Via " + std::string(153, 'v') + "\x01PID: X" + std::string(35, 'v');
  // The expected msgid and reply keep the blank after the colon, since just the prefix is cut off.
  // A line feed after a removed kludge goes with it, while one after a text line stays.
  const Case cases[] = {
      {"netmail", netmail, false, " 2:246/500 12345678", "", "\x01PID: X\r",
       "Hello\r\x01Via 2:246/1\r"},
      {"netmail, messy: Via stays", netmail, true, " 2:246/500 12345678", "", "\x01PID: X\r",
       "Hello\r\x01Via 2:246/1\r"},
      {"kludge in the middle stays", "Hello\r\x01PID: X\rWorld\r", false, "", "", "",
       "Hello\r\x01PID: X\rWorld\r"},
      {"messy: kludge in the middle", "Hello\r\x01PID: X\rWorld\r", true, "", "", "\x01PID: X\r",
       "Hello\rWorld\r"},
      {"PATH and Via at the start", "\x01PATH: 246/1\r\x01Via x\rHi\r", false, "", "",
       "\x01PATH: 246/1\r\x01Via x\r", "Hi\r"},
      {"messy: PATH and Via stay", "\x01PATH: 246/1\r\x01vIA x\rHi\r", true, "", "", "",
       "\x01PATH: 246/1\r\x01vIA x\rHi\r"},
      {"MSGID and REPLY in any case", "\x01msgid: a\r\x01Reply: b\rX\r", false, " a", " b", "",
       "X\r"},
      {"CR LF line ends", "\x01PID: X\r\nHello\r\n", false, "", "", "\x01PID: X\r", "Hello\r\n"},
      {"an empty line ends the kludges", "\x01X\r\r\x01Y\rText\r", false, "", "", "\x01X\r",
       "\r\x01Y\rText\r"},
      {"messy: kludges around an empty line", "\x01X\r\r\x01Y\rText\r", true, "", "",
       "\x01X\r\x01Y\r", "\rText\r"},
      {"last line without CR stays", "\x01PID: X", false, "", "", "", "\x01PID: X"},
      {"400 characters come in pieces", long400 + "\rText\r", false, "", "", long400 + "\r",
       "Text\r"},
      {"messy: 400 characters", "A\r" + long400 + "\rText\r", true, "", "", long400 + "\r",
       "A\rText\r"},
      {"a whole line of 158 characters", long158 + "\rText\r", false, "", "", long158 + "\r",
       "Text\r"},
      {"messy: pieces of a text line stay text", text200 + "Z\r", true, "", "", "",
       text200 + "Z\r"},
      {"messy: pieces of a Via line stay", via200 + "\rZ\r", true, "", "", "", via200 + "\rZ\r"},
  };
  for (Case c : cases) {
    SCOPED_TRACE(c.name);
    MessageBody body;
    body.text = MessageText{c.text.data(), c.text.size()};
    // The first argument is a member of the second: the text shrinks in place while the other
    // fields of the same body are filled.
    splitKludges(body.text, body, c.messy);
    EXPECT_EQ(body.msgid, c.msgid);
    EXPECT_EQ(body.reply, c.reply);
    EXPECT_EQ(body.kludges, c.kludges);
    EXPECT_EQ(body.text.view(), c.rest);
  }
}

// The 200 lines of 101 bytes make 20200 bytes, more than the limit. The cut falls inside a line:
// 162 whole lines take 16362 bytes, and 21 characters of the next one still fit. Kludges beyond
// the limit leave the text all the same, and a MSGID that comes after them is still found, because
// it has a field of its own.
TEST(SplitKludges, KludgeTextStopsAt16383Characters) {
  for (bool messy : {false, true}) {
    SCOPED_TRACE(messy ? "messy" : "default");
    std::string all;
    for (int i = 0; i < 200; ++i) all += longLine('\x01', 100) + "\r";
    std::string text = all + "\x01MSGID: late\rText\r";
    MessageBody body;
    body.text = MessageText{text.data(), text.size()};
    splitKludges(body.text, body, messy);
    EXPECT_EQ(body.kludges, all.substr(0, kMaxKludgeTextLength));
    EXPECT_EQ(body.msgid, " late");
    EXPECT_EQ(body.text.view(), "Text\r");
  }
}

TEST(SplitKludges, FindsTheSetThatTheFirstChrsKludgeNames) {
  struct Case {
    const char* name;
    std::string text;
    bool messy;
    std::optional<Charset> charset;
  };
  // The literals are split after \x01 because a hex escape takes every hex digit that follows, and
  // the C of CHRS or the c of charset is one.
  const Case cases[] = {
      {"no CHRS kludge", "\x01PID: X\rHi\r", false, std::nullopt},
      {"UTF-8",
       "\x01PID: X\r\x01"
       "CHRS: UTF-8 4\rHi\r",
       false, Charset::kUtf8},
      {"IBMPC is CP437",
       "\x01"
       "CHRS: IBMPC 2\rHi\r",
       false, Charset::kCp437},
      {"CHARSET, lower case",
       "\x01"
       "charset: latin-1\rHi\r",
       false, Charset::kLatin1},
      {"the first counts",
       "\x01"
       "CHRS: CP866 2\r\x01"
       "CHRS: UTF-8 4\rHi\r",
       false, Charset::kCp866},
      {"a kludge in the text stays text",
       "Hi\r\x01"
       "CHRS: UTF-8 4\r",
       false, std::nullopt},
      {"messy: a kludge in the text",
       "Hi\r\x01"
       "CHRS: UTF-8 4\r",
       true, Charset::kUtf8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = c.text;
    MessageBody body;
    body.text = MessageText{text.data(), text.size()};
    splitKludges(body.text, body, c.messy);
    EXPECT_EQ(body.charset, c.charset);
  }
}

TEST(MessageBody, ClearEmptiesEveryPart) {
  std::string storage = "text";
  // Every field gets a value first, so a field that clear() forgot would show up below. The area
  // name is expected to be empty afterwards, not "NetMail".
  MessageBody body{"AREA", " id", " reply", "\x01PID: X\r", {storage.data(), storage.size()}};
  body.charset = Charset::kUtf8;
  body.clear();
  EXPECT_FALSE(body.charset.has_value());
  EXPECT_EQ(body.areaName, "");
  EXPECT_EQ(body.msgid, "");
  EXPECT_EQ(body.reply, "");
  EXPECT_EQ(body.kludges, "");
  EXPECT_TRUE(body.text.empty());
}

}  // namespace
}  // namespace ftn
