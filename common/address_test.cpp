/*
 * Pins down how FTN addresses are written, read and worked out from a message. The small helpers
 * are checked with direct calls; scanning and the sender and recipient rules run through tables of
 * named cases, each row holding the input and the exact result. The origin and destination tables
 * share one row type and pass the same fallback numbers, so a result of 2:246/500.0 shows that
 * nothing in the message was used. Expectations do not stop at a failure, so the remaining rows
 * still run.
 */
#include "common/address.h"

#include <gtest/gtest.h>

namespace ftn {
namespace {

TEST(FormatAddress, WritesAllFourFieldsUnsigned) {
  EXPECT_EQ(formatAddress({2, 246, 500, 0}), "2:246/500.0");
  // Values above 32767 would come out negative if a field were printed as a signed 16-bit number.
  EXPECT_EQ(formatAddress({65535, 32768, 1, 65535}), "65535:32768/1.65535");
}

TEST(IntlKludgeValue, DestinationThenOriginWithoutPoints) {
  // The points 7 and 3 must vanish: INTL has no place for them, and netmail carries them in TOPT
  // and FMPT.
  EXPECT_EQ(intlKludgeValue({2, 105, 1, 7}, {2, 246, 500, 3}), "2:105/1 2:246/500");
  EXPECT_EQ(intlKludgeValue({65535, 0, 65535, 0}, {1, 65535, 0, 0}), "65535:0/65535 1:65535/0");
}

TEST(IsNetmailArea, NameBeginsWithNetMailInAnyCase) {
  EXPECT_TRUE(isNetmailArea("NetMail"));
  EXPECT_TRUE(isNetmailArea("NETMAIL.246"));
  EXPECT_TRUE(isNetmailArea("netmail"));
  // One letter short of the name; the next row fails because the comparison starts at the first
  // character, blank or not.
  EXPECT_FALSE(isNetmailArea("NetMai"));
  EXPECT_FALSE(isNetmailArea(" NetMail"));
  EXPECT_FALSE(isNetmailArea(""));
}

TEST(ScanAddress, ReadsLikeScanfWithShortIntegers) {
  struct Case {
    const char* name;
    std::string_view text;
    // How many numbers were read, which also tells a field read as 9 from one left at 9.
    int count;
    FtnAddress expected;  // fields not read keep 9
  };
  // Negative numbers are stored as 65536 minus the remainder: -1 gives 65535, and for -70000 the
  // remainder 4464 gives 61072. A leading 0 selects octal, so "010" is 8, while "08" ends after
  // the 0 and the 8 is then found where ':' must stand. A dot without digits behind it leaves the
  // count at 3.
  const Case cases[] = {
      {"full address", "2:246/500.3", 4, {2, 246, 500, 3}},
      {"no point", "2:246/500", 3, {2, 246, 500, 9}},
      {"dot without point", "2:246/500.", 3, {2, 246, 500, 9}},
      {"white space and signs before numbers", " 2:\t246/ +500.-1", 4, {2, 246, 500, 65535}},
      {"blank before a separator stops", "2 :246/500.1", 1, {2, 9, 9, 9}},
      {"values wrap modulo 65536", "65537:65536/1.-70000", 4, {1, 0, 1, 61072}},
      {"endless digits wrap",
       "123456789012345678901:-123456789012345678901/1.1",
       4,
       {27701, 37835, 1, 1}},
      {"hexadecimal and octal prefixes", "2:0x1F/010.9", 4, {2, 31, 8, 9}},
      {"octal stops at 8", "08:1/1.1", 1, {0, 9, 9, 9}},
      {"0x alone is 0", "0x:1/2.3", 4, {0, 1, 2, 3}},
      {"empty text", "", 0, {9, 9, 9, 9}},
      {"only blanks", "   ", 0, {9, 9, 9, 9}},
      {"sign without digits", "-:1/1.1", 0, {9, 9, 9, 9}},
      {"sign before blank", "- 1:1/1.1", 0, {9, 9, 9, 9}},
      {"letters", "abc", 0, {9, 9, 9, 9}},
      {"zone only", "2", 1, {2, 9, 9, 9}},
      {"trailing text ignored", "2:246/500.3 abcd", 4, {2, 246, 500, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set anew for each row. 9 rather than 0, so that a field wrongly cleared would show.
    FtnAddress address{9, 9, 9, 9};
    EXPECT_EQ(scanAddress(c.text, address), c.count);
    EXPECT_EQ(address, c.expected);
  }
}

TEST(CanonicalAddress, AppendsPointOnlyWithoutAnyDot) {
  EXPECT_EQ(canonicalAddress("2:246/500"), "2:246/500.0");
  EXPECT_EQ(canonicalAddress("2:246/500.3"), "2:246/500.3");
  // The test is for a dot anywhere, not for a valid point, so this text stays as it is.
  EXPECT_EQ(canonicalAddress("246.500"), "246.500");
}

// Kludge lines with FMPT are written with an octal 0x01: in "\x01FMPT" the F would belong
// to the hexadecimal escape. Fallback numbers of every case: zone 2, net 246, node 500.
struct AddressCase {
  // Reported through SCOPED_TRACE, so that a failure names its row.
  const char* name;
  std::string_view text;
  std::string_view kludges;
  // Selects the rules: a name beginning with "NetMail" in any case is netmail, others are
  // echomail.
  std::string_view area;
  // The text behind "\x01MSGID:", so the values start with the blank that follows the colon.
  std::string_view msgid;
  std::string expected;
};

TEST(OriginAddressOf, EchomailTakesTheOriginLine) {
  // The origin line only has to exist; the parentheses are then searched from the end of the whole
  // text. That is why an unclosed '(' in a later SEEN-BY line leads to the fallback although the
  // origin line holds a good address. Empty parentheses count as found and give an empty address,
  // not the fallback.
  const AddressCase cases[] = {
      {"origin line after CR", "Hallo\r--- x\r * Origin: My BBS (2:246/500.1)\r", "", "FIDO.GER",
       "", "2:246/500.1"},
      {"origin line after LF, taken as written", "Hallo\n * Origin: Box ( 1:105/6 )\n", "",
       "FIDO.GER", "", " 1:105/6 "},
      {"the last parenthesis wins", "Hi\r * Origin: Box (Berlin) (2:240/5)\r", "", "FIDO.GER", "",
       "2:240/5"},
      {"empty parentheses", "Hi\r * Origin: Box ()\r", "", "FIDO.GER", "", ""},
      {"no origin line", "Hallo (2:240/5)\r", "", "FIDO.GER", "", "2:246/500.0"},
      {"origin line needs a line break before it", " * Origin: Box (2:240/5)\r", "", "FIDO.GER", "",
       "2:246/500.0"},
      {"origin line without parentheses", "Hi\r * Origin: Box\r", "", "FIDO.GER", "",
       "2:246/500.0"},
      {"no ')' behind the last '('", "Hi\r * Origin: Box (2:240/5)\rSEEN-BY: 240/5 :-(\r", "",
       "FIDO.GER", "", "2:246/500.0"},
      {"'(' at index 0 is not searched", "(2:240/5)\r * Origin: Box\r", "", "FIDO.GER", "",
       "2:246/500.0"},
      {"echomail ignores kludges and MSGID", "Hi\r", "\x01INTL 2:246/500 1:105/6\r", "FIDO.GER",
       " 3:640/1 abcd", "2:246/500.0"},
  };
  for (const AddressCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(originAddressOf(c.text, c.kludges, c.area, c.msgid, 2, 246, 500), c.expected);
  }
}

TEST(OriginAddressOf, NetmailReadsIntlFmptAndMsgidZone) {
  // INTL supplies zone, net and node from the part behind its blank; without that part, only the
  // zone comes from MSGID, and net and node stay 246 and 500. FMPT adds the point independently of
  // both, so "FMPT 3" alone gives 2:246/500.3. The oversized zone is given up at its fifth digit,
  // when 99999 passes 65535.
  const AddressCase cases[] = {
      {"INTL and FMPT", "", "\x01INTL 2:246/500 1:105/6\r\001FMPT 7\r", "NetMail", "", "1:105/6.7"},
      {"MSGID zone", "", "", "NetMail", " 3:640/1 abcd1234", "3:246/500.0"},
      {"MSGID without zone", "", "", "NetMail", " 246/500 abcd", "2:246/500.0"},
      {"MSGID zone 0", "", "", "NetMail", " 0:640/1 abcd", "2:246/500.0"},
      {"MSGID zone beyond 16 bits", "", "", "NetMail", " 99999999999:1/1 abcd", "2:246/500.0"},
      {"INTL before MSGID zone", "", "\x01INTL 2:246/500 1:105/6\r", "NetMail", " 3:640/1 abcd",
       "1:105/6.0"},
      {"FMPT alone", "", "\001FMPT 3\r", "NetMail", "", "2:246/500.3"},
      {"kludge names ignore case, area name too", "", "\x01intl 2:246/500 1:105/6\r\001fmpt 7\r",
       "netmail", "", "1:105/6.7"},
      {"other kludges before INTL", "", "\x01PID: x\r\x01INTL 2:246/500 1:105/6\r\n", "NetMail", "",
       "1:105/6.0"},
      {"reading stops at a line without 0x01", "", "junk\r\x01INTL 2:246/500 1:105/6\r", "NetMail",
       "", "2:246/500.0"},
      {"INTL without blank", "", "\x01INTL 1:105/6\r", "NetMail", "", "2:246/500.0"},
      {"FMPT without value", "", "\001FMPT\r", "NetMail", "", "2:246/500.0"},
      {"last INTL wins", "", "\x01INTL 2:246/500 1:105/6\r\x01INTL 2:246/500 3:4/5\r", "NetMail",
       "", "3:4/5.0"},
      {"netmail ignores the origin line", "Hi\r * Origin: Box (2:240/5)\r", "", "NetMail", "",
       "2:246/500.0"},
  };
  for (const AddressCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(originAddressOf(c.text, c.kludges, c.area, c.msgid, 2, 246, 500), c.expected);
  }
}

TEST(DestinationAddressOf, NetmailReadsIntlToptAndMsgidZone) {
  // The destination is the part of INTL before the blank. Its values are trimmed first; otherwise
  // the extra blank in the second row would be taken for the separator and leave the part empty.
  // The MSGID zone is the same fallback as for the origin, here giving 3:246/500.0.
  const AddressCase cases[] = {
      {"INTL and TOPT", "", "\x01INTL 2:246/500 1:105/6\r\x01TOPT 3\r", "NetMail", "",
       "2:246/500.3"},
      {"values are trimmed", "", "\x01INTL  1:105/6 2:246/500 \r\x01TOPT  3 \r", "NetMail", "",
       "1:105/6.3"},
      {"MSGID zone", "", "", "NetMail", " 3:640/1 abcd", "3:246/500.0"},
      {"INTL without blank", "", "\x01INTL 1:105/6\r", "NetMail", " 3:640/1 abcd", "3:246/500.0"},
      {"FMPT is the origin's point", "", "\001FMPT 7\r", "NetMail", "", "2:246/500.0"},
      {"TOPT without value", "", "\x01TOPT\r", "NetMail", "", "2:246/500.0"},
      {"echomail takes the fallback numbers", "Hi\r * Origin: Box (2:240/5)\r",
       "\x01INTL 1:105/6 2:246/500\r", "FIDO.GER", " 3:640/1 abcd", "2:246/500.0"},
  };
  for (const AddressCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(destinationAddressOf(c.text, c.kludges, c.area, c.msgid, 2, 246, 500), c.expected);
  }
}

}  // namespace
}  // namespace ftn
