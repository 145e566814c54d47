// End-to-end tests of character sets: filter files, lists and the configuration written in
// UTF-8 are read as their CP437 twins; messages whose CHRS kludge names another set are
// matched in CP437 and leave the filter byte for byte as they came.
#include <string>
#include <vector>

#include "common/charset.h"
#include "tests/filter_run.h"
#include "tests/programs_under_test.h"

namespace filter_e2e {
namespace {

// Each test fills the fixture home with a filter, list or configuration in a chosen encoding, puts
// a packet into in/ and runs the built program on it. What it leaves behind is compared with bytes
// worked out beforehand: the packet, the log in CP437, the netmail directory or the console
// output. The literals here are UTF-8, so expectations about program output or CP437 messages pass
// through CP(), while text meant to arrive as UTF-8 stays bare. Mixing the two up changes what a
// test proves without breaking the build.
const std::string kByteOrderMark = "\xEF\xBB\xBF";

// A message from `from` (bytes as the message's set writes them) with the kludges given.
TestMessage fromSender(const std::string& from, const std::string& kludges,
                       const std::string& subject = "Hallo") {
  // The kludges go in front of the body, so a CHRS line stands where the kludges of a real message
  // stand.
  TestMessage message = echomail("FIDO.GER", subject, kludges + "Text\r");
  message.from = from;
  return message;
}

// The filter of the tests, written in UTF-8: Günter Weiß is killed, greetings are counted.
const std::string kUtf8Filter =
    crlf({"; Filterdatei, mit einem Editor in UTF-8 geschrieben", "Kriterium = Weiß",
          "Brett = ALLE", "Aktion = Kill", "Suche_nach = ABS:\"Günter Weiß\"", "Kriterium = Grüße",
          "Aktion = Nix", "Suche_nach = BET:\"*Grüße*\""});

TEST_F(FilterRun, Utf8FilterFileHitsLikeItsCp437Twin) {
  struct Case {
    const char* name;
    std::string filter;
  };
  // The same filter three times: converted, as written, and with the mark in front of its first
  // line, which is a comment line.
  const Case cases[] = {
      {"CP437", ftn::utf8ToCp437(kUtf8Filter)},
      {"UTF-8", kUtf8Filter},
      {"UTF-8 with byte-order mark", kByteOrderMark + kUtf8Filter},
  };
  // Neither message has a CHRS kludge, so both are written in CP437; the UTF-8 filter has to be
  // converted before its patterns can match them.
  const TestMessage guenter = fromSender(CP("Günter Weiß"), "");
  const TestMessage other = fromSender("Otto Normal", "", CP("Grüße aus Kiel"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFilter(c.filter);
    // The packet is put back for each case, because the run before it replaced the file with its
    // filtered copy.
    putPacket("0001ABCD.PKT", packet(HeaderVariant::kType2Plus, kSystem, kPoint, {guenter, other}));
    ASSERT_EQ(run().exitCode, 0);
    EXPECT_BYTES(readPacket("0001ABCD.PKT"), markedHeader(kSystem, kPoint) +
                                                 testing_support::packedMessage(other) +
                                                 testing_support::packetEnd());
    EXPECT_TRUE(netmail().empty());  // no warnings
    std::string text = log();
    EXPECT_NE(text.find(CP("Kriterium 'Weiß' (Zeile 5): gelöscht -- FIDO.GER, Günter Weiß")),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(CP("Kriterium 'Grüße' (Zeile 8): nichts getan")), std::string::npos);
  }
}

TEST_F(FilterRun, MessagesInOtherSetsMatchCp437PatternsAndLeaveAsTheyCame) {
  writeFilter(ftn::utf8ToCp437(kUtf8Filter));
  struct Case {
    const char* name;
    TestMessage message;
    // Decides whether the message's bytes belong in the packet expected after the run.
    bool killed;
  };
  // The same name differs by set: ü and ß are FC DF in LATIN-1 but 81 E1 in both CP850 and CP437.
  // Literals are split where the next letter is a hex digit, since "\x01CHRS" would be read as
  // \x01C followed by HRS.
  const Case cases[] = {
      {"UTF-8",
       fromSender("Günter Weiß",
                  "\x01"
                  "CHRS: UTF-8 4\r"),
       true},
      {"LATIN-1",
       fromSender("G\xFCnter Wei\xDF",
                  "\x01"
                  "CHRS: LATIN-1 2\r"),
       true},
      {"CHARSET spelling",
       fromSender("G\xFCnter Wei\xDF",
                  "\x01"
                  "CHARSET: LATIN-1\r"),
       true},
      {"CP850",
       fromSender("G\x81nter Wei\xE1",
                  "\x01"
                  "CHRS: CP850 2\r"),
       true},
      {"IBMPC",
       fromSender("G\x81nter Wei\xE1",
                  "\x01"
                  "CHRS: IBMPC 2\r"),
       true},
      {"UTF-8 without CHRS, as before", fromSender("Günter Weiß", ""), false},
      {"CP866 is no CP437",
       fromSender("\x83\xEE\xAD\xE2\xA5\xE0",
                  "\x01"
                  "CHRS: CP866 2\r"),
       false},
      {"a hit that does nothing: UTF-8 subject",
       fromSender("Otto",
                  "\x01PID: x\r\x01"
                  "CHRS: UTF-8 4\r",
                  "Grüße €"),
       false},
      {"a hit that does nothing: LATIN-1 subject",
       fromSender("Otto",
                  "\x01"
                  "CHRS: LATIN-1 2\r",
                  "Gr\xFC\xDF"
                  "e"),
       false},
  };
  // All cases travel in one packet and one run; the expected packet is built in the same order, as
  // the filter keeps the order of the messages.
  std::vector<TestMessage> messages;
  std::string kept = markedHeader(kSystem, kPoint);
  for (const Case& c : cases) {
    messages.push_back(c.message);
    if (!c.killed) kept += testing_support::packedMessage(c.message);
  }
  putPacket("0001ABCD.PKT", packet(HeaderVariant::kType2Plus, kSystem, kPoint, messages));
  ASSERT_EQ(run().exitCode, 0);
  // Every message that stays is written back byte for byte, whatever its set.
  EXPECT_BYTES(readPacket("0001ABCD.PKT"), kept + testing_support::packetEnd());
  // The log names them in CP437.
  std::string text = log();
  // The € of the UTF-8 subject has no CP437 form and is logged as '?', while the packet compared
  // above still holds its original bytes.
  EXPECT_NE(text.find(CP("Kriterium 'Grüße' (Zeile 8): nichts getan -- FIDO.GER, Otto -> Hans "
                         "Muster: Grüße ?")),
            std::string::npos)
      << text;
}

TEST_F(FilterRun, DryRunNamesTheFilesReadAsUtf8AndTheirUnmappableLines) {
  writeFilter(crlf({"; 5 € Rabatt", "Kriterium = Lokal", "Brett = @areas.lst", "Aktion = Kill",
                    "Suche_nach = ALLE"}));
  // The list is UTF-8 and the area name in the packet CP437, so 'Lokal' can only hit if the list
  // is converted too.
  testing_support::writeFile(home_ / "p1/areas.lst", "KÜCHE.GER\r\n");
  putPacket("0001ABCD.PKT",
            packet(HeaderVariant::kType2Plus, kSystem, kPoint,
                   {echomail(CP("KÜCHE.GER"), "Rezept", "Text\r"), echomail("X", "y", "z\r")}));
  const std::string filterPath = home_ / "p1/FILTER.TXT";
  testing_support::ProgramRun result = run({"--test", filterPath, home_ / "in/0001ABCD.PKT"});
  EXPECT_EQ(result.exitCode, 1) << result.output;  // the unmappable line is a warning
  EXPECT_NE(result.output.find("  ! " + filterPath +
                               " (UTF-8), Zeile 1: Zeichen ohne CP437-Form durch '?' ersetzt."),
            std::string::npos)
      << result.output;
  EXPECT_NE(result.output.find("Kriterium 'Lokal' (Zeile 5, Suche_nach 1): Kill"),
            std::string::npos)
      << result.output;
  // The search for areas.lst starts at this position, so that only a mention behind the filter's
  // path counts; the "\n" requires it to be the last name of its line.
  const std::size_t named = result.output.find("Als UTF-8 gelesen: " + filterPath + ", ");
  ASSERT_NE(named, std::string::npos) << result.output;
  EXPECT_NE(result.output.find("areas.lst\n", named), std::string::npos) << result.output;
}

TEST_F(FilterRun, Utf8ConfigurationIsReadAsCp437) {
  configure("QUIET = ON\nORIGIN = Grüße aus der Küche €\n");
  // Copying a netmail into an echo area adds an origin line, which brings the ORIGIN text of the
  // configuration into the packet where it can be compared.
  writeFilter(crlf({"Kriterium = K", "Aktion = Kopie ECHO", "Suche_nach = ALLE"}));
  TestMessage netmail;
  netmail.to = "Hans Muster";
  netmail.text = "Hallo\r";
  putPacket("0001ABCD.PKT", packet(HeaderVariant::kType2Plus, kSystem, kPoint, {netmail}));
  ASSERT_EQ(run().exitCode, 0);
  EXPECT_NE(readPacket("0001ABCD.PKT").find(CP(" * Origin: Grüße aus der Küche ? (")),
            std::string::npos);
  // The '!' line names the file (as the system spells the home) and the line.
  EXPECT_NE(log().find("sievix.cfg (UTF-8), Zeile 9: Zeichen ohne CP437-Form durch '?' ersetzt."),
            std::string::npos)
      << log();
}

}  // namespace
}  // namespace filter_e2e
