// The small packet directory that the crash and overlap tests run Sievix over, and the
// census they take of it afterwards.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/packet_builder.h"
#include "tests/test_support.h"

namespace testing_support {

inline const Address4D kCorpusSystem{2, 246, 500, 0};
inline const Address4D kCorpusPoint{2, 246, 500, 1};
inline const Address4D kCorpusStranger{2, 240, 7, 0};

// `count` echomails from `from` to the system with the MSGIDs "2:246/500.1 <first>…"; with
// `truncateLast` the file ends inside the last one.
inline std::string corpusPacket(Address4D from, int first, int count, bool truncateLast = false) {
  std::string bytes = packetHeader(HeaderVariant::kType2Plus, from, kCorpusSystem);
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

// The files of a corpus home besides the packet directory, once every run is over.
inline const std::vector<std::string> kCorpusHomeFiles = {"SIEVIX.LCK", "in",         "netmail",
                                                          "p1",         "sievix.cfg", "sievix.log"};

}  // namespace testing_support
