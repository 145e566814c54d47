#include "knotix/knotix.h"

#include <optional>
#include <utility>

#include "common/console.h"
#include "common/cp437.h"
#include "common/text.h"
#include "common/text_io.h"
#include "knotix/nodelist_compiler.h"
#include "platform/platform.h"

namespace knotix {

namespace {

using namespace ftn::literals;

constexpr const char* kProgramName = "Sievix Nodelist Compiler v1.0";

const auto& kStartLine = "\n%s\n"_cp;
const auto& kConfigNotOpenable =
    "\nKann Configfile '%s' nicht öffnen.\nConfigfile kann beim Aufruf angegeben werden:\n\n"
    "C:\\>Knotix -cfg:<Configfile>\n\nStandard: Knotix.CFG im aktuellen Verzeichnis."_cp;
const auto& kIndexNotCreatable =
    "\nKann Datenfile '%s' nicht öffnen.\nDatenfile kann beim Aufruf angegeben werden:\n\n"
    "C:\\>Knotix -ndx:<Datenfile>\n\nStandard: Knotix.DAT im aktuellen Verzeichnis."_cp;
const auto& kRecordsNotCreatable = "\nKann Temporärdatei Knotix.TMP nicht erstellen."_cp;
const auto& kNodelistLine = "\n- '%s'..."_cp;
const auto& kNodelistNotOpenable = "\n  Datei kann nicht geöffnet werden, ignoriert!"_cp;
const auto& kEndLine = "\n\n%li Nodes"_cp;
const auto& kTextAfterMark =
    "\n  Dateiende-Zeichen (0x1A) vor dem Ende der Datei: %li Bytes dahinter nicht gelesen!"_cp;

// A byte 0x1A ends a nodelist, as DOS text files end there. A few bytes behind it are
// padding; more mean that a damaged nodelist was cut short, which the sysop should see.
constexpr long kFewBytesAfterMark = 16;

int reportFailure(const char* format, const std::string& name) {
  ftn::printConsole(ftn::formatText(format, name.c_str()));
  return kExitFailure;
}

int reportRecordFailure() {
  ftn::printConsole(kRecordsNotCreatable.view());
  return kExitFailure;
}

// Drops what a failed run has written; the previous index stays untouched.
void discard(platform::File& file, const std::string& path) {
  file.close();
  (void)platform::removeFile(path);
}

// The bytes left in the file behind the end mark, padding marks not counted.
long bytesAfterMark(platform::File& file) {
  long count = 0;
  for (int byte = file.readByte(); byte >= 0; byte = file.readByte()) {
    if (byte != ftn::kEndOfFileMark) count += 1;
  }
  return count;
}

// Compiles the nodelists of the NODELIST values in the order of the configuration; the
// values end at the first empty one.
void compileConfiguredNodelists(ftn::TextReader& config, CompileState& state) {
  for (bool fromStart = true;; fromStart = false) {
    const std::optional<std::string> value = ftn::readConfigValue(config, "NODELIST", fromStart);
    if (!value || value->empty()) return;
    const std::string name = resolveNodelistName(*value);
    ftn::printConsole(ftn::formatText(kNodelistLine.c_str(), name.c_str()));
    platform::File nodelist = platform::File::open(name, platform::OpenMode::kRead);
    if (!nodelist.isOpen()) {
      ftn::printConsole(kNodelistNotOpenable.view());
      continue;
    }
    ftn::TextReader reader(nodelist);
    compileNodelist(reader, state);
    if (reader.endedAtMark()) {
      long after = bytesAfterMark(nodelist);
      if (after > kFewBytesAfterMark) {
        ftn::printConsole(ftn::formatText(kTextAfterMark.c_str(), after));
      }
    }
  }
}

// Writes the complete index under its new name, then lets it take the index's name. The
// record file is gone afterwards; on failure the new index is too.
bool finishIndex(platform::File& index, const std::string& newIndexPath, const CompileState& state,
                 const KnotixOptions& options) {
  platform::File records = platform::File::open(options.recordPath, platform::OpenMode::kRead);
  const bool written = records.isOpen() && writeIndex(index, state, records);
  discard(records, options.recordPath);
  if (!index.close() || !written || !platform::renameReplacing(newIndexPath, options.indexPath)) {
    (void)platform::removeFile(newIndexPath);
    return false;
  }
  return true;
}

// A name that can never become the index file: checked before the nodelists are read so
// that the run ends early, as it does when the new index cannot be created.
bool unusableIndexName(const std::string& path) {
  return path.empty() || platform::directoryExists(path);
}

}  // namespace

KnotixOptions parseArguments(std::span<const std::string_view> arguments) {
  constexpr std::string_view kConfigOption = "-cfg:";
  constexpr std::string_view kIndexOption = "-ndx:";
  KnotixOptions options;
  for (std::string_view argument : arguments) {
    if (ftn::startsWithNoCase(argument, kConfigOption)) {
      options.configPath = argument.substr(kConfigOption.size());
    } else if (ftn::startsWithNoCase(argument, kIndexOption)) {
      options.indexPath = argument.substr(kIndexOption.size());
    }
  }
  return options;
}

int runKnotix(const KnotixOptions& options) {
  ftn::printConsole(ftn::formatText(kStartLine.c_str(), kProgramName));
  platform::File config = platform::File::open(options.configPath, platform::OpenMode::kRead);
  if (!config.isOpen()) return reportFailure(kConfigNotOpenable.c_str(), options.configPath);
  const std::string newIndexPath = options.indexPath + std::string(kNewIndexSuffix);
  platform::File index;
  if (!unusableIndexName(options.indexPath)) {
    index = platform::File::open(newIndexPath, platform::OpenMode::kCreate);
  }
  if (!index.isOpen()) return reportFailure(kIndexNotCreatable.c_str(), options.indexPath);
  platform::File records = platform::File::open(options.recordPath, platform::OpenMode::kCreate);
  if (!records.isOpen()) {
    discard(index, newIndexPath);
    return reportRecordFailure();
  }

  CompileState state(records);
  ftn::TextReader reader(config);
  compileConfiguredNodelists(reader, state);
  config.close();
  if (!records.close() || state.writeFailed) {
    discard(records, options.recordPath);
    discard(index, newIndexPath);
    return reportRecordFailure();
  }
  if (!finishIndex(index, newIndexPath, state, options)) {
    return reportFailure(kIndexNotCreatable.c_str(), options.indexPath);
  }
  ftn::printConsole(ftn::formatText(kEndLine.c_str(), state.lineCount));
  return kExitOk;
}

}  // namespace knotix
