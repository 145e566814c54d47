/*
 * Turns the argument list into one run mode, or into a usage error with its German sentence. The
 * first argument decides, in a fixed order: exact mode names, the program prefixes, the scan
 * prefix, then a packet run. Check, scan and packet runs also have their arguments searched for
 * options that do not belong there. The two path recognisers serve that search and are used again
 * by the driver to pick directories and packets, so both sides need the same extension. No state
 * is kept between calls.
 */
#include "sievix/driver/command_line.h"

#include "common/cp437.h"
#include "common/text.h"

using namespace ftn::literals;

namespace sievix {

namespace {

constexpr std::size_t kMaxDirectoryArgumentLength = 79;

// Where `needle` first stands in `text`, ASCII case ignored (extensions and masks are
// compared without the umlaut folding of message searches); npos when nowhere.
std::size_t findNoCase(std::string_view text, std::string_view needle) {
  // The sum avoids an unsigned wrap: with a needle longer than the text, a difference of the sizes
  // would be huge, whereas here the loop does not run at all. '.PKT' in 'a.pkt' gives 1.
  for (std::size_t i = 0; i + needle.size() <= text.size(); ++i) {
    if (ftn::startsWithNoCase(text.substr(i), needle)) return i;
  }
  return std::string_view::npos;
}

// The options that choose a mode of their own, valid as the first argument only.
constexpr std::string_view kModeOptions[] = {"--test", "--stats", "--check", "--help", "--version"};

// Letter case and spelling must match exactly, so '--Help' is no mode option.
bool isModeOption(std::string_view argument) {
  for (std::string_view option : kModeOptions) {
    if (argument == option) return true;
  }
  return false;
}

// Only the first two characters count, so '-2x' matches as well as '-2'.
bool isProgramOption(std::string_view argument) {
  return ftn::startsWith(argument, "-1") || ftn::startsWith(argument, "-2");
}

CommandLine usageError(std::string error) { return {RunMode::kUsageError, std::move(error)}; }

// The arguments from `first` on may hold packet paths, directory masks and words that are
// passed over, but no option.
CommandLine checkRest(const std::vector<std::string>& arguments, std::size_t first,
                      std::string_view packetExtension, RunMode mode) {
  for (std::size_t i = first; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // Empty arguments and plain words pass without a report.
    if (argument.empty() || argument[0] != '-') continue;
    if (isPacketArgument(argument, packetExtension) ||
        directoryArgument(argument, packetExtension)) {
      continue;
    }
    // Paths beginning with '-' have been let through by now. '-2' behind 'scan' is told that its
    // place is wrong, '-q' that it is unknown; the first such argument ends the search.
    if (isModeOption(argument) || isProgramOption(argument)) {
      return usageError(
          ftn::formatText("Die Option '%s' muss als erstes Argument stehen.", argument.c_str()));
    }
    return usageError(ftn::formatText("Unbekannte Option '%s'.", argument.c_str()));
  }
  return {mode, {}};
}

}  // namespace

std::optional<std::string> directoryArgument(std::string_view argument,
                                             std::string_view packetExtension) {
  if (argument.find_first_of("\\/") == std::string_view::npos) return std::nullopt;
  // In 'C:\IN\*.PKT' the mask stands at 6, which leaves 'C:\IN\' with its separator. Text behind
  // the mask is dropped, and the length limit applies to the part before it.
  std::size_t mask = findNoCase(argument, "*." + std::string(packetExtension));
  if (mask == std::string_view::npos) return std::nullopt;
  return std::string(ftn::cut(argument.substr(0, mask), kMaxDirectoryArgumentLength));
}

bool isPacketArgument(std::string_view argument, std::string_view packetExtension) {
  const std::string extension(packetExtension);
  // The second search is needed because '*.PKT' contains '.PKT' too. The extension need not stand
  // at the end: 'X.PKT.old' also counts as a packet.
  return findNoCase(argument, "." + extension) != std::string_view::npos &&
         findNoCase(argument, "*." + extension) == std::string_view::npos;
}

CommandLine readCommandLine(const std::vector<std::string>& arguments,
                            std::string_view packetExtension) {
  if (arguments.empty()) return {};
  const std::string& first = arguments[0];
  if (first == "--help") return {RunMode::kHelp, {}};
  if (first == "--version") return {RunMode::kVersion, {}};
  if (first == "--test") return {RunMode::kDryRun, {}};
  if (first == "--stats") return {RunMode::kStatistics, {}};
  if (first == "--check") return checkRest(arguments, 1, packetExtension, RunMode::kCheck);
  // '-1/X.PKT' begins like a program option but names a packet, so it falls through to the last
  // return, where it is accepted.
  if (isProgramOption(first) && !isPacketArgument(first, packetExtension)) {
    // Without this test a lone '-2' would pass as a packet run, and the driver, which wants two
    // arguments before it starts a program, would start none.
    if (arguments.size() < 2) {
      return usageError(ftn::formatText("Nach '%s' fehlt das Programm.", first.c_str()));
    }
    return {RunMode::kPackets, {}};  // everything behind belongs to the program
  }
  if (ftn::startsWithNoCase(first, "scan")) {
    return checkRest(arguments, 1, packetExtension, RunMode::kScan);
  }
  // Counting begins at 0 here because the first argument has not been accepted yet: it may be a
  // packet, or an unknown option such as '-q'.
  return checkRest(arguments, 0, packetExtension, RunMode::kPackets);
}

std::string usageText() {
  // The suffix behind the last piece applies to the whole joined literal, so the umlauts in the
  // earlier lines are covered by it too.
  return "Aufruf:\n"
         "  sievix [PKT-DATEI... | VERZEICHNIS\\*.PKT...]\n"
         "      filtert die PKTs der PKT-Verzeichnisse (oder nur die genannten)\n"
         "  sievix -1 PROGRAMM [ARGUMENT...]    sievix -2 PROGRAMM [ARGUMENT...]\n"
         "      startet PROGRAMM vor (-1) oder nach (-2) dem PKT-Lauf\n"
         "  sievix scan\n"
         "      bearbeitet die Anforderungen an Sievix in den NM-Foldern\n"
         "  sievix --test FILTERDATEI [PKT...]\n"
         "      probiert eine Filterdatei an PKTs aus; ändert nichts\n"
         "  sievix --check [USER-ADRESSE...]\n"
         "      prüft sievix.cfg und die Filterdateien aller (oder der genannten) User;\n"
         "      ändert nichts\n"
         "  sievix --stats BINSTATS-DATEI [--csv]\n"
         "      gibt die BINSTATS-Datei als Tabelle (oder CSV) aus\n"
         "  sievix --help | --version\n"
         "Umgebung: SIEVIX (Heimatverzeichnis mit sievix.cfg), PKTEXT, PKTDIR\n"_cp.c_str();
}

}  // namespace sievix
