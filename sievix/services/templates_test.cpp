/*
 * Checks fillTemplate by comparing its whole output, line ends included, with an expected text.
 * Both tests run down a table of cases: echoContext supplies the message fields, a case puts in
 * its own date or its own body and kludge lines, and fill turns the template text into the reader
 * that fillTemplate takes. The first table covers the placeholders and the reading of template
 * lines, the second how body lines are wrapped, defused and counted. The context holds views only,
 * so the strings behind it have to outlive the call.
 */
#include "sievix/services/templates.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace sievix {
namespace {

// An echomail: two text lines, tear and origin line, SEEN-BY and PATH.
const std::string kEchoBody =
    "Zeile eins\r"
    "Zeile zwei\r"
    "--- GoldED\r"
    " * Origin: Box (2:246/500.1)\r"
    "SEEN-BY: 246/1 500\r"
    "\x01PATH: 246/500\r";

// The other fields view literals, which live as long as the program; `body` must outlive the
// returned context, because only a view of it is stored.
TemplateContext echoContext(std::string_view body) {
  TemplateContext context;
  context.senderName = "Hans Muster";
  context.senderAddress = "2:246/500.1";
  context.recipientName = "Otto Normal";
  context.recipientAddress = "2:246/1.0";
  context.date = "05 Mar 08  14:03:09";
  context.subject = "Termin";
  context.msgid = " 2:246/500.1 abcd1234";
  context.reply = " 2:246/1 12345678";
  context.area = "POINTS";
  context.body = body;
  context.kludges = "\x01TZUTC: 0100\r\x01PID: X\r";
  return context;
}

// The template goes through a memory file and a TextReader, so the cases also cover how lines are
// read: CR LF ends, a last line without an end and the cut at 159 characters. File and reader stay
// alive until the call has returned.
std::string fill(std::string_view templateText, const TemplateContext& context) {
  std::vector<std::uint8_t> bytes(templateText.begin(), templateText.end());
  platform::File file = platform::File::fromMemory(bytes);
  ftn::TextReader reader(file);
  std::string out;
  fillTemplate(context, reader, out);
  return out;
}

// Words of `width` characters (the last one shorter when the count does not fit) with a
// blank after each, `length` characters in all.
std::string words(std::size_t length, std::size_t width) {
  std::string text;
  // With width 9 the cycle is ten characters long, so blanks fall at 9, 19, 29 and so on; a length
  // of 73 ends with three letters behind the blank at 69.
  for (std::size_t i = 0; i < length; ++i) text += (i % (width + 1) == width) ? ' ' : 'x';
  return text;
}

TEST(FillTemplate, Placeholders) {
  struct Case {
    const char* name;
    std::string templateText;
    std::string expected;
    // Used by each case that names no date; two cases put in their own, such as "gestern", from
    // which only 00.01.00 and an empty time come out.
    std::string date = "05 Mar 08  14:03:09";
  };
  // A TXT placeholder ends its last line with CR LF and the template line adds its own, hence the
  // blank line at the end of those results. The numbers count the text lines of kEchoBody, four
  // with tear and origin line: -2 leaves the first two, +2 starts at "Zeile zwei", and -10 leaves
  // none, so "[]" stays on one line.
  const Case cases[] = {
      {"a line without '$' is copied", "Ohne Platzhalter\n", "Ohne Platzhalter\r\n"},
      {"an empty template line gives an empty line", "\n", "\r\n"},
      {"CR LF line ends are read as line ends", "A\r\nB\r\n", "A\r\nB\r\n"},
      {"a last line without line end", "Ende", "Ende\r\n"},
      {"a lone '$' stands as it is", "Preis 5$ netto\n", "Preis 5$ netto\r\n"},
      {"small letters", "$abs$ $Emp$\n", "Hans Muster Otto Normal\r\n"},
      {"'$$ABS$' gives '$' and the sender", "$$ABS$\n", "$Hans Muster\r\n"},
      {"addresses, subject and area", "$ABSADR$ $EMPADR$ $BET$ $AREA$\n",
       "2:246/500.1 2:246/1.0 Termin POINTS\r\n"},
      {"MSGID and REPLY keep the blank behind the colon", "[$MID$][$REPLY$]\n",
       "[ 2:246/500.1 abcd1234][ 2:246/1 12345678]\r\n"},
      {"size of the body", "$GROESSE$ Bytes\n", std::to_string(kEchoBody.size()) + " Bytes\r\n"},
      {"day read without its leading zero, year 08 as eight", "Hallo $EMP$, $DATUM$\n",
       "Hallo Otto Normal, 05.03.08\r\n"},
      {"DATE, DATUM and ZEIT", "$DATE$ $DATUM$ $ZEIT$\n", "02-24-01 24.02.01 16:28:54\r\n",
       "24 Feb 01  16:28:54"},
      {"a date of another form gives what can be read", "$DATUM$|$ZEIT$\n", "00.01.00|\r\n",
       "gestern"},
      {"TXT: text lines only, tear and origin line defused", "$TXT$\n",
       "Zeile eins\r\nZeile zwei\r\n-+- GoldED\r\n + Origin: Box (2:246/500.1)\r\n\r\n"},
      {"QTXT-2 quotes all but tear and origin line", "$QTXT$-2\n",
       "> Zeile eins\r\n> Zeile zwei\r\n\r\n"},
      {"TXT+2 from the second text line", "$TXT$+2\n",
       "Zeile zwei\r\n-+- GoldED\r\n + Origin: Box (2:246/500.1)\r\n\r\n"},
      {"TXT-10 on four text lines writes nothing", "[$TXT$-10]\n", "[]\r\n"},
      {"a sign without digits counts 0", "$TXT$+\n",
       "Zeile eins\r\nZeile zwei\r\n-+- GoldED\r\n + Origin: Box (2:246/500.1)\r\n\r\n"},
      {"text behind a multi-line placeholder goes on after its last line", "vor $TXT$+4 nach\n",
       "vor  + Origin: Box (2:246/500.1)\r\n nach\r\n"},
      {"TXTGANZ: every line, kludge and SEEN-BY lines defused", "$TXTGANZ$",
       "Zeile eins\r\nZeile zwei\r\n-+- GoldED\r\n + Origin: Box (2:246/500.1)\r\n"
       "SEEN+BY: 246/1 500\r\n@PATH: 246/500\r\n\r\n"},
      {"QTXTGANZ quotes", "$QTXTGANZ$",
       "> Zeile eins\r\n> Zeile zwei\r\n> -+- GoldED\r\n>  + Origin: Box (2:246/500.1)\r\n"
       "> SEEN+BY: 246/1 500\r\n> @PATH: 246/500\r\n\r\n"},
      {"KLUDGES with '@' for 0x01", "$KLUDGES$", "@TZUTC: 0100\r\n@PID: X\r\n\r\n"},
      {"QKLUDGES quote", "$QKLUDGES$", "> @TZUTC: 0100\r\n> @PID: X\r\n\r\n"},
      {"a template line is read in pieces of 159", std::string(170, 'a') + "\n",
       std::string(159, 'a') + "\r\n" + std::string(11, 'a') + "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TemplateContext context = echoContext(kEchoBody);
    context.date = c.date;
    EXPECT_EQ(fill(c.templateText, context), c.expected);
  }
}

TEST(FillTemplate, BodyLinesWrappedDefusedAndKeptWhole) {
  // A wrap takes the last blank up to position 72, here the one at 69; that blank is dropped, so
  // the second piece starts at 70 and keeps the blank at its end.
  const std::string hundred = words(100, 9);  // blanks at 9, 19, ..., 99
  const std::string longWord = std::string(80, 'w') + " und noch ein paar Worte";
  // The last blank stands at 69 and the ten letters run from 70 to 79; although the line is longer
  // than 73, the expected result is one line.
  const std::string lastWordRunsOn = words(70, 9) + std::string(10, 'z');  // 80, no blank behind 72
  const std::string overlong = std::string(300, 'L');
  struct Case {
    const char* name;
    std::string templateText;
    std::string body;
    std::string expected;
    std::string kludges = "\x01TZUTC: 0100\r";
  };
  // The "> " of a quote does not count toward the width: the quoted line of 100 breaks at the same
  // blank as the plain one.
  const Case cases[] = {
      {"a line of 100 with blanks is wrapped at the last blank up to 72", "$TXT$", hundred + "\r",
       hundred.substr(0, 69) + "\r\n" + hundred.substr(70) + "\r\n\r\n"},
      {"every wrapped piece is quoted", "$QTXT$", hundred + "\r",
       "> " + hundred.substr(0, 69) + "\r\n> " + hundred.substr(70) + "\r\n\r\n"},
      {"a long first word stays whole on its own line, nothing is lost", "$TXT$", longWord + "\r",
       std::string(80, 'w') + "\r\nund noch ein paar Worte\r\n\r\n"},
      {"no blank behind position 72: the line stays whole", "$TXT$", lastWordRunsOn + "\r",
       lastWordRunsOn + "\r\n\r\n"},
      {"a line of exactly 73 is not wrapped", "$TXT$", words(73, 9) + "\r",
       words(73, 9) + "\r\n\r\n"},
      {"a line over 158 characters stays one line", "$QTXT$", overlong + "\rx\r",
       "> " + overlong + "\r\n> x\r\n\r\n"},
      {"a long kludge line stays one line and is not wrapped", "$KLUDGES$", "",
       "@" + std::string(200, 'K') + "\r\n\r\n", "\x01" + std::string(200, 'K') + "\r"},
      {"a last line without CR is written too", "$TXT$", "eins\rzwei", "eins\r\nzwei\r\n\r\n"},
      {"tear and origin defused in any case for TXT", "$TXT$", "--- x\r * ORIGIN: y\r",
       "-+- x\r\n + ORIGIN: y\r\n\r\n"},
      {"TXTGANZ defuses in exact case only", "$TXTGANZ$", " * ORIGIN: y\rseen-by: 1/2\r",
       " * ORIGIN: y\r\nseen-by: 1/2\r\n\r\n"},
      {"Via lines are no text lines, in any case", "$TXT$", "a\r\x01VIA 2:246/1\rb\r",
       "a\r\nb\r\n\r\n"},
      {"-1 counts text lines only", "$TXT$-1", "a\rb\rSEEN-BY: 1/2\r", "a\r\n\r\n"},
      {"an empty body writes no lines", "[$TXT$|$TXTGANZ$]", "", "[|]\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TemplateContext context = echoContext(c.body);
    context.kludges = c.kludges;
    EXPECT_EQ(fill(c.templateText, context), c.expected);
  }
}

}  // namespace
}  // namespace sievix
