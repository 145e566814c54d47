// Fuzz target: a filter file as users send it by netmail, and the packet it filters. The
// input is the filter file, the line "#PKT#" and the packet; without that line it is the
// filter file alone. The file is compiled as the driver compiles it, and every message of
// the packet runs through the match engine in a dry run, so that no action touches the
// disk; the user and home directories do not exist, so area and Einmal lists and the
// nodelist index fail to open. The input's length chooses the DEBUG and SMALL_LOG lines.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/msgid.h"
#include "formats/packet_header.h"
#include "formats/packet_reader.h"
#include "sievix/filter/compiled_line.h"
#include "sievix/filter/filter_lint.h"
#include "sievix/filter/filter_parser.h"
#include "sievix/filter/match_engine.h"

namespace {

constexpr std::string_view kSeparator = "\n#PKT#\n";
constexpr std::size_t kSmallestBufferKb = 16;
constexpr std::size_t kMaxContent = sievix::kMaxContentLength;

class NoCopies : public sievix::CopyTarget {
 public:
  bool writeCopy(std::string_view /*packedMessage*/) override { __builtin_trap(); }
};

class Observer : public sievix::MatchObserver {
 public:
  void criterionHit(const sievix::CriterionHit& hit, int fileLine) override {
    if (hit.searchLine < 1 || fileLine < 1) __builtin_trap();
    ++hits;
  }
  void actionWouldRun(const sievix::ActionItem& action) override {
    if (action.argument.size() >= kMaxContent) __builtin_trap();
  }
  long hits = 0;
};

// What holds for every compiled file: the limits of the compact form, the criteria's
// starts.
void checkRules(const sievix::FilterRules& rules) {
  for (std::size_t start : rules.criterionStart) {
    if (start >= rules.lines.size() || rules.lines[start].kind != sievix::LineKind::kCriterion) {
      __builtin_trap();
    }
  }
  for (const sievix::FilterLine& line : rules.lines) {
    if (line.text.size() > kMaxContent) __builtin_trap();
    for (const sievix::SearchTerm& term : line.terms) {
      if (term.argument.size() > kMaxContent - 4) __builtin_trap();
    }
    for (const sievix::AreaItem& item : line.areas) {
      if (item.pattern.size() >= kMaxContent) __builtin_trap();
    }
  }
}

struct Engine {
  sievix::Log log;
  std::string logged;
  sievix::FilterEnvironment environment;
  sievix::RecipientUser user;
  NoCopies copies;
  sievix::MailContext mail;
  sievix::ReportMails reports;
  sievix::ReportAddresses addresses;
  ftn::MsgidSerialState msgid;
  sievix::EngineState state;
};

void matchMessages(const sievix::FilterRules& rules, std::string_view packetBytes, Engine& engine) {
  platform::File packet = platform::File::fromMemory(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(packetBytes.data()), packetBytes.size()));
  ftn::PacketReader reader;
  reader.maxSizeKb = kSmallestBufferKb;
  ftn::PacketHeader header;
  if (ftn::readPacketHeader(packet, header) != ftn::HeaderRead::kRead) return;
  sievix::ActionContext context{engine.log,        engine.environment, engine.user,
                                rules.copyMarking, engine.copies,      engine.mail,
                                engine.reports,    engine.addresses,   nullptr,
                                nullptr,           engine.msgid};
  while (true) {
    ftn::PackedMessage message;
    if (ftn::readPackedMessage(reader, packet, message) != ftn::MessageRead::kRead) break;
    bool ended = false;
    std::size_t length = 0;
    ftn::MessageBody body;
    if (ftn::readMessageBody(reader, packet, body, false, ended, length) != ftn::BodyRead::kRead) {
      break;
    }
    sievix::FilterMessage filterMessage{message, body, header};
    Observer observer;
    const unsigned result =
        sievix::matchMessage(rules, filterMessage, engine.state, context, {&observer});
    if ((result & ~3U) != 0 || ((result & sievix::kMatchFiltered) != 0) != (observer.hits > 0)) {
      __builtin_trap();
    }
    engine.logged.clear();
    if (ended) break;
  }
  ftn::releasePacketReader(reader);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find(kSeparator);
  const std::string_view filterText = input.substr(0, split);
  const std::string_view packetBytes = split == std::string_view::npos
                                           ? std::string_view()
                                           : input.substr(split + kSeparator.size());

  Engine engine;
  engine.log.taps.logMail = &engine.logged;
  engine.environment.homeDirectory = "/nonexistent-sievix-fuzz/";
  engine.environment.nodelistIndexPath = "/nonexistent-sievix-fuzz/knotix.dat";
  engine.environment.debug = (size & 1) != 0;
  engine.environment.smallLog = (size & 2) != 0;
  engine.user.directory = "/nonexistent-sievix-fuzz/user/";

  const sievix::FilterRules rules = sievix::parseFilterText(filterText, "FILTER.TXT").rules;
  checkRules(rules);
  static_cast<void>(sievix::lintFilterRules(rules));
  static_cast<void>(sievix::lintFilterBytes(filterText));
  engine.logged.clear();
  if (!packetBytes.empty()) matchMessages(rules, packetBytes, engine);
  return 0;
}
