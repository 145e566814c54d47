// The small packet directory that the crash and overlap tests run Sievix over, and the
// census they take of it afterwards.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/packet_builder.h"
#include "tests/test_support.h"

namespace testing_support {

inline const Address4D kCorpusSystem{2, 246, 500, 0};
inline const Address4D kCorpusPoint{2, 246, 500, 1};
inline const Address4D kCorpusStranger{2, 240, 7, 0};

// `count` echomails from `from` to `to` with the MSGIDs "2:246/500.1 <first>…"; with
// `truncateLast` the file ends inside the last one.
inline std::string corpusPacket(Address4D from, int first, int count, bool truncateLast = false,
                                Address4D to = kCorpusSystem) {
  std::string bytes = packetHeader(HeaderVariant::kType2Plus, from, to);
  for (int i = first; i < first + count; ++i) {
    TestMessage message;
    message.text = "AREA:FIDO.GER\r\x01MSGID: 2:246/500.1 " + std::to_string(i) + "\rText " +
                   std::to_string(i) + "\r";
    std::string packed = packedMessage(message);
    if (truncateLast && i == first + count - 1) packed.resize(40);
    bytes += packed;
  }
  return truncateLast ? bytes : bytes + packetEnd();
}

// A copy of the fixture home with `extraConfig` appended to sievix.cfg, and in/ holding five
// packets of the configured point: A (5 messages), B (3), C (none: deleted with KILLEMPTY),
// D (damaged in its third message), E (of a system nobody configured: left alone).
inline void makeCorpusHome(const std::string& home, const std::string& extraConfig) {
  copyTree(sourceFile("tests/fixtures/home"), home);
  makeDirectories(home + "/in");
  makeDirectories(home + "/netmail");
  std::string config = readFile(home + "/sievix.cfg");
  writeFile(home + "/sievix.cfg", config + "QUIET = ON\r\n" + extraConfig);
  writeFile(home + "/in/A.PKT", corpusPacket(kCorpusPoint, 100, 5));
  writeFile(home + "/in/B.PKT", corpusPacket(kCorpusPoint, 200, 3));
  writeFile(home + "/in/C.PKT", corpusPacket(kCorpusPoint, 300, 0));
  writeFile(home + "/in/D.PKT", corpusPacket(kCorpusPoint, 400, 3, true));
  writeFile(home + "/in/E.PKT", corpusPacket(kCorpusStranger, 500, 2));
}

// A filter that makes, for each packet, a log mail, a statistics mail, a message list, a
// reply netmail to some messages and an echomail copy of others.
inline const std::string kMailingFilter =
    "Send_Log = 0\r\nSend_Stat = 0\r\n"
    "Kriterium = Liste\r\nBrett = FIDO.GER\r\nAktion = List\r\nSuche_nach = \"*\"\r\n"
    "Kriterium = Archiv\r\nBrett = FIDO.GER\r\nAktion = Write ;Area:ARCHIV@2:246/1\r\n"
    "Suche_nach = TXT:\"*0*\"\r\n"
    "Kriterium = Antwort\r\nBrett = FIDO.GER\r\nAktion = Write ANTWORT.TXT\r\n"
    "Suche_nach = TXT:\"*1*\"\r\n";
// The same with a wrong line, for which the run sends an error report.
inline const std::string kOutputFilter = "Farbe = rot\r\n" + kMailingFilter;

// makeCorpusHome, and packets to the point for the user's `filter` to work on: F (5
// messages) and G (its second message damaged). New packets go to out/, which the config
// may also name for the import file (FIPSDIR).
inline void makeMailingCorpusHome(const std::string& home, const std::string& extraConfig,
                                  const std::string& filter) {
  makeCorpusHome(home, "PKTINDIR = out\\\r\n" + extraConfig);
  makeDirectories(home + "/out");
  writeFile(home + "/p1/FILTER.TXT", filter);
  writeFile(home + "/p1/ANTWORT.TXT", "Hallo $ABS$,\r\nerhalten.\r\n");
  writeFile(home + "/in/F.PKT", corpusPacket(kCorpusSystem, 600, 5, false, kCorpusPoint));
  writeFile(home + "/in/G.PKT", corpusPacket(kCorpusSystem, 700, 2, true, kCorpusPoint));
}

struct DirectoryState {
  std::map<std::string, int> msgids;   // in packets, counted
  std::vector<std::string> setAside;   // bytes of *.BAD files
  std::vector<std::string> secured;    // bytes of packets set aside as *.SEC (.SE0, …)
  std::vector<std::string> leftovers;  // any other file
};

inline DirectoryState stateOf(const std::string& directory) {
  DirectoryState state;
  for (const std::string& name : listDirectory(directory)) {
    std::string bytes = readFile(directory + "/" + name);
    std::string extension = name.substr(name.rfind('.') + 1);
    if (extension == "PKT") {
      for (const std::string& msgid : msgidsOf(bytes)) state.msgids[msgid] += 1;
    } else if (extension == "BAD") {
      state.setAside.push_back(bytes);
    } else if (extension.starts_with("SE") || extension.starts_with("SF")) {
      state.secured.push_back(bytes);
    } else {
      state.leftovers.push_back(name);
    }
  }
  return state;
}

// What a complete run leaves in the packet directory of makeCorpusHome: every readable
// message once (all but the damaged packet's last), the damaged packet as *.BAD, and with
// SICHERHEIT the packet of the unknown system as *.SEC.
inline DirectoryState expectedCorpusState(bool sicherheit = false) {
  DirectoryState state;
  for (int i = 100; i < 105; ++i) state.msgids["2:246/500.1 " + std::to_string(i)] = 1;
  for (int i = 200; i < 203; ++i) state.msgids["2:246/500.1 " + std::to_string(i)] = 1;
  for (int i = 400; i < 402; ++i) state.msgids["2:246/500.1 " + std::to_string(i)] = 1;
  state.setAside.push_back(corpusPacket(kCorpusPoint, 400, 3, true));
  if (sicherheit) {
    state.secured.push_back(corpusPacket(kCorpusStranger, 500, 2));
  } else {
    for (int i = 500; i < 502; ++i) state.msgids["2:246/500.1 " + std::to_string(i)] = 1;
  }
  return state;
}

// What runs produced besides the packets they filtered, counted so that two runs that did
// the same compare equal although names, MSGIDs and times differ: the stored messages of
// the netmail folder and the records of an import file by "recipient: subject", the
// messages of new packets by the text line they copied ("Text 100"), the size of a
// statistics file, and any file that is none of these.
struct OutputState {
  std::map<std::string, int> mails;
  std::map<std::string, int> echomail;
  std::size_t statisticsBytes = 0;
  std::vector<std::string> leftovers;

  bool operator==(const OutputState&) const = default;
};

inline void PrintTo(const OutputState& state, std::ostream* out) {
  *out << "mails " << ::testing::PrintToString(state.mails) << ", echomail "
       << ::testing::PrintToString(state.echomail) << ", " << state.statisticsBytes
       << " bytes of statistics, leftovers " << ::testing::PrintToString(state.leftovers);
}

inline std::string storedField(const std::string& bytes, std::size_t offset, std::size_t size) {
  std::string field = bytes.substr(offset, size);
  return field.substr(0, field.find('\0'));
}

// The value of the first line "<key> <value>" of an import record.
inline std::string importLine(const std::string& record, const std::string& key) {
  std::size_t at = record.find("\r\n" + key + " ");
  if (at == std::string::npos) return {};
  at += key.size() + 3;
  return record.substr(at, record.find("\r\n", at) - at);
}

// The line of a message text that names the message it copies ("Text 100").
inline std::string copiedLine(const std::string& text) {
  std::size_t line = text.find("Text ");
  return line == std::string::npos ? text : text.substr(line, text.find('\r', line) - line);
}

inline void countImportRecords(const std::string& bytes, OutputState& state) {
  const std::string end = "@EndText";
  for (std::size_t start = 0, at = bytes.find(end); at != std::string::npos;
       start = at + end.size(), at = bytes.find(end, start)) {
    std::string record = bytes.substr(start, at - start);
    std::string to = importLine(record, "To");
    if (to.starts_with("Area:")) {
      state.echomail[copiedLine(record)] += 1;  // an echomail copy, addressed to its area
    } else {
      state.mails[to + ": " + importLine(record, "Subject")] += 1;
    }
  }
}

inline OutputState outputsOf(const std::string& home) {
  OutputState state;
  auto namesIn = [&home](const std::string& directory) {
    return std::filesystem::is_directory(home + "/" + directory)
               ? listDirectory(home + "/" + directory)
               : std::vector<std::string>{};
  };
  for (const std::string& name : namesIn("netmail")) {
    std::string bytes = readFile(home + "/netmail/" + name);
    if ((name.ends_with(".MSG") || name.ends_with(".msg")) && bytes.size() > 190) {
      state.mails[storedField(bytes, 36, 36) + ": " + storedField(bytes, 72, 72)] += 1;
    } else {
      state.leftovers.push_back("netmail/" + name);
    }
  }
  for (const std::string& name : namesIn("out")) {
    std::string bytes = readFile(home + "/out/" + name);
    if (name.ends_with(".PKT")) {
      for (const std::string& text : messageTextsOf(bytes)) state.echomail[copiedLine(text)] += 1;
    } else if (name == "SIEVIX.IMP") {
      countImportRecords(bytes, state);
    } else {
      state.leftovers.push_back("out/" + name);
    }
  }
  if (std::filesystem::exists(home + "/stats.bin")) {
    state.statisticsBytes =
        static_cast<std::size_t>(std::filesystem::file_size(home + "/stats.bin"));
  }
  return state;
}

// expectedCorpusState for makeMailingCorpusHome.
inline DirectoryState expectedMailingCorpusState() {
  DirectoryState state = expectedCorpusState();
  for (int i = 600; i < 605; ++i) state.msgids["2:246/500.1 " + std::to_string(i)] = 1;
  state.msgids["2:246/500.1 700"] = 1;
  state.setAside.push_back(corpusPacket(kCorpusSystem, 700, 2, true, kCorpusPoint));
  return state;
}

// The files of a corpus home besides the packet directory, once every run is over.
inline const std::vector<std::string> kCorpusHomeFiles = {"SIEVIX.LCK", "in",         "netmail",
                                                          "p1",         "sievix.cfg", "sievix.log"};

}  // namespace testing_support
