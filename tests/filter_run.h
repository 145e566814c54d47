// The home of the end-to-end tests of the filter path: a recipient user's packets run
// through the built sievix with a filter file the test writes, and the written packets,
// stored messages, report mails and log lines are compared byte for byte.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/cp437.h"
#include "tests/packet_builder.h"
#include "tests/test_support.h"

namespace filter_e2e {

using namespace ftn::literals;

using testing_support::Address4D;
using testing_support::HeaderVariant;
using testing_support::TestMessage;

// The system 2:246/500, its point 2:246/500.1 (the user "Hans Muster" with the directory
// p1), and a node that is no user.
inline const Address4D kSystem{2, 246, 500, 0};
inline const Address4D kPoint{2, 246, 500, 1};
inline const Address4D kStranger{2, 240, 7, 0};

inline const std::string kVersion = "Sievix v1.51ß2"_cp.c_str();

// CP437 bytes of a UTF-8 literal, for texts built at run time.
#define CP(text) std::string(text##_cp.view())

// A line the parser warns about without disabling anything (an unknown keyword before the
// first Kriterium line belongs to no criterion), and its warning at line `line`.
inline const std::string kFarbe = "Farbe = rot\r\n";
inline std::string farbeWarning(int line) {
  return CP("Unbekanntes Schlüsselwort 'Farbe' in Zeile ") + std::to_string(line) +
         " von p1\\FILTER.TXT";
}

// The lines of a text file, each ended with CR LF.
inline std::string crlf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

inline std::string packet(HeaderVariant variant, Address4D from, Address4D to,
                          const std::vector<TestMessage>& messages) {
  std::string bytes = testing_support::packetHeader(variant, from, to);
  for (const TestMessage& message : messages) bytes += testing_support::packedMessage(message);
  return bytes + testing_support::packetEnd();
}

// The header of a rewritten 2+ packet: the processing mark of 2:246/500.0 in its product
// data.
inline std::string markedHeader(Address4D from, Address4D to) {
  std::string header = testing_support::packetHeader(HeaderVariant::kType2Plus, from, to);
  if (from.point != 0) {
    header[20] = static_cast<char>(from.net & 0xFF);
    header[21] = static_cast<char>(from.net >> 8);
  }
  header.replace(54, 4, std::string("\x02\xF6\xF4\x00", 4));
  return header;
}

inline TestMessage echomail(const std::string& area, const std::string& subject,
                            const std::string& body) {
  TestMessage message;
  message.to = "Hans Muster";
  message.subject = subject;
  message.text = "AREA:" + area + "\r" + body;
  return message;
}

// The fields of a stored message as the system writes its own mail: the date and the
// MSGID serial are masked by maskStoredMessage.
struct StoredFields {
  std::string from = kVersion;
  std::string to = "Hans Muster";
  std::string subject;
  Address4D origin = kSystem;
  Address4D destination = kPoint;
  int attribute = 0x01A1;
  std::string text;  // kludges and text as written
};

inline void appendField(std::string& bytes, const std::string& value, std::size_t size) {
  std::string field = value.substr(0, size - 1);
  field.resize(size, '\0');
  bytes += field;
}

inline constexpr std::size_t kStoredDate = 144;
inline const std::string kMaskedDate = "DD Mon YY  hh:mm:ss";

// A stored message, field by field, with the masked date.
inline std::string storedMessage(const StoredFields& f) {
  std::string h;
  appendField(h, f.from, 36);                           // 0 from
  appendField(h, f.to, 36);                             // 36 to
  appendField(h, f.subject, 72);                        // 72 subject
  appendField(h, kMaskedDate, 20);                      // 144 date
  testing_support::appendWord(h, 0);                    // 164 times read
  testing_support::appendWord(h, f.destination.node);   // 166 destination node
  testing_support::appendWord(h, f.origin.node);        // 168 origin node
  testing_support::appendWord(h, 0);                    // 170 cost
  testing_support::appendWord(h, f.origin.net);         // 172 origin net
  testing_support::appendWord(h, f.destination.net);    // 174 destination net
  testing_support::appendWord(h, f.destination.zone);   // 176 destination zone
  testing_support::appendWord(h, f.origin.zone);        // 178 origin zone
  testing_support::appendWord(h, f.destination.point);  // 180 destination point
  testing_support::appendWord(h, f.origin.point);       // 182 origin point
  testing_support::appendWord(h, 0);                    // 184 reply to
  testing_support::appendWord(h, f.attribute);          // 186 attribute
  testing_support::appendWord(h, 0);                    // 188 next reply
  return h + f.text;
}

// The kludges the system writes into its own stored messages from 2:246/500 to
// 2:246/500.1 (the MSGID serial masked).
inline std::string ownKludges(const std::string& reply = "") {
  std::string kludges = "\x01PID: " + kVersion +
                        "\r\n\x01MSGID: 2:246/500.0 ********\r\n\x01TOPT 1\r\n"
                        "\x01INTL 2:246/500 2:246/500\r\n";
  if (!reply.empty()) kludges += "\x01REPLY:" + reply + "\r\n";
  return kludges +
         "\x01"
         "CHRS: IBMPC 2\r\n";
}

// Masks the date and every MSGID serial ("\x01MSGID: address serial") of mail bytes.
inline std::string maskSerials(std::string bytes) {
  for (std::size_t at = bytes.find("\x01MSGID: "); at != std::string::npos;
       at = bytes.find("\x01MSGID: ", at + 1)) {
    std::size_t blank = bytes.find(' ', at + 8);
    std::size_t end = bytes.find_first_of("\r\n", blank);
    if (blank == std::string::npos || end == std::string::npos) break;
    bytes.replace(blank + 1, end - blank - 1, "********");
  }
  return bytes;
}

inline std::string maskStoredMessage(std::string bytes) {
  if (bytes.size() >= kStoredDate + 20) {
    std::string date = kMaskedDate;
    date.resize(20, '\0');
    bytes.replace(kStoredDate, 20, date);
  }
  return maskSerials(std::move(bytes));
}

// Size, time of last change and bytes of every file below a directory.
struct FileState {
  std::uintmax_t size = 0;
  std::filesystem::file_time_type changed;
  std::string bytes;
  bool operator==(const FileState&) const = default;
};
inline std::map<std::string, FileState> snapshot(const std::string& directory) {
  std::map<std::string, FileState> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
    FileState state;
    state.changed = entry.last_write_time();
    if (entry.is_regular_file()) {
      state.size = entry.file_size();
      state.bytes = testing_support::readFile(entry.path().string());
    }
    files[entry.path().string()] = state;
  }
  return files;
}

class FilterRun : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::copyTree(testing_support::sourceFile("tests/fixtures/home"), home_.path());
    testing_support::makeDirectories(home_ / "in");
    testing_support::makeDirectories(home_ / "netmail");
    configure("QUIET = ON\n");
  }

  // Appends lines to the fixture's sievix.cfg.
  void configure(const std::string& lines) {
    testing_support::writeFile(home_ / "sievix.cfg", baseConfig() + lines);
  }
  static std::string baseConfig() {
    return testing_support::readFile(testing_support::sourceFile("tests/fixtures/home/sievix.cfg"));
  }
  void writeFilter(const std::string& text) {
    testing_support::writeFile(home_ / "p1/FILTER.TXT", text);
  }
  testing_support::ProgramRun run(const std::vector<std::string>& arguments = {},
                                  std::vector<std::string> environment = {}) {
    environment.insert(environment.begin(), {"SIEVIX=" + home_.path(), "PKTDIR", "PKTEXT",
                                             "LC_ALL=C", "LANG", "LC_CTYPE"});
    return testing_support::runProgram(SIEVIX_BINARY, arguments, home_.path(), environment);
  }
  std::string log() {
    return testing_support::maskLogTimes(testing_support::readFile(home_ / "sievix.log"));
  }
  // The log lines of the run's packets: from the first "■ Bearbeite" up to the run's
  // totals, without the line break in front of the totals.
  std::string packetLog() {
    std::string text = log();
    std::size_t first = text.find(CP("■ Bearbeite"));
    std::size_t totals = text.find("\n- DD Mon hh:mm:ss SX  Bearbeitet: ");
    if (first == std::string::npos || totals == std::string::npos) return text;
    first = text.rfind('\n', first);
    return text.substr(first, totals - first);
  }
  void putPacket(const std::string& name, const std::string& bytes) {
    testing_support::writeFile(home_ / ("in/" + name), bytes);
  }
  std::string readPacket(const std::string& name) {
    return testing_support::readFile(home_ / ("in/" + name));
  }
  std::vector<std::string> netmail() { return testing_support::listDirectory(home_ / "netmail"); }
  std::string storedMail(const std::string& name) {
    return maskStoredMessage(testing_support::readFile(home_ / ("netmail/" + name)));
  }

  testing_support::TempDir home_;
};

// Compares bytes and names the first differing offset on a mismatch.
#define EXPECT_BYTES(actual, expected)                         \
  EXPECT_EQ(actual, expected) << "first difference at offset " \
                              << testing_support::firstDifference(actual, expected)

}  // namespace filter_e2e
