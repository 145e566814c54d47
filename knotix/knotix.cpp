#include "knotix/knotix.h"

#include <optional>
#include <utility>
#include <vector>

#include "common/console.h"
#include "common/cp437.h"
#include "common/nodelist_sources.h"
#include "common/published_file.h"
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
    "knotix -cfg:<Configfile>\n\nStandard: Knotix.CFG im aktuellen Verzeichnis."_cp;
const auto& kIndexNotCreatable =
    "\nKann Datenfile '%s' nicht öffnen.\nDatenfile kann beim Aufruf angegeben werden:\n\n"
    "knotix -ndx:<Datenfile>\n\nStandard: Knotix.DAT im aktuellen Verzeichnis."_cp;
const auto& kRecordsNotCreatable = "\nKann Temporärdatei Knotix.TMP nicht erstellen."_cp;
const auto& kListNotWritable = "\nKann Nodelisten-Liste '%s' nicht schreiben."_cp;
const auto& kNodelistLine = "\n- '%s'..."_cp;
const auto& kNodelistNotOpenable = "\n  Datei kann nicht geöffnet werden: %s!"_cp;
const auto& kNodelistNotReadable = "\n  Datei kann nicht gelesen werden: %s!"_cp;
const auto& kNoNodelist = "\nKein Eintrag NODELIST=<Nodeliste> in Configfile '%s'."_cp;
const auto& kNoNodes = "\n\nKeine Nodes in den Nodelisten."_cp;
const auto& kIndexKept = "\n\nDatenfile '%s' bleibt unverändert."_cp;
const auto& kIndexNotWritten = "\n\nDatenfile '%s' wurde nicht geschrieben."_cp;
const auto& kDirectoryNotSynced =
    "\n  Verzeichnis von '%s' kann nicht auf die Platte geschrieben werden."_cp;
const auto& kEndLine = "\n\n%li Nodes"_cp;
const auto& kTextAfterMark =
    "\n  Dateiende-Zeichen (0x1A) vor dem Ende der Datei: %li Bytes dahinter nicht gelesen!"_cp;
const auto& kUnknownArgument = "\nUnbekanntes Argument '%s'.\n"_cp;
const auto& kUsage =
    "\nAufruf: knotix [-cfg:<Configfile>] [-ndx:<Datenfile>]\n"
    "        knotix --help | --version\n\n"
    "  -cfg:<Configfile>  Konfiguration mit den NODELIST-Zeilen\n"
    "                     (Standard: knotix.cfg im aktuellen Verzeichnis)\n"
    "  -ndx:<Datenfile>   der Nodelisten-Index, der geschrieben wird\n"
    "                     (Standard: knotix.dat im aktuellen Verzeichnis),\n"
    "                     daneben die Liste seiner Nodelisten (knotix.lst)\n"
    "  --help             diese Hilfe\n"
    "  --version          die Version\n\n"
    "Exit-Codes: 0  Index geschrieben\n"
    "            1  eine Datei ist nicht les- oder schreibbar\n"
    "            2  Nodelisten fehlen, sind unlesbar oder ohne Nodes\n"
    "            3  unbekanntes Argument\n"
    "Außer bei 0 bleiben der bisherige Index und seine Liste unverändert.\n"_cp;

// A byte 0x1A ends a nodelist, as DOS text files end there. A few bytes behind it are
// padding; more mean that a damaged nodelist was cut short, which the sysop should see.
constexpr long kFewBytesAfterMark = 16;

// The files of one run. What is left of the files the run created when it ends (the record
// file, a new index or list that did not take its name) is removed; the previous index and
// list are never touched but by the renames that replace them.
struct RunFiles {
  explicit RunFiles(const KnotixOptions& options)
      : index(options.indexPath),
        newIndex(options.indexPath + std::string(kNewFileSuffix)),
        list(ftn::sourceListPath(options.indexPath)),
        newList(list + std::string(kNewFileSuffix)),
        records(options.recordPath) {}
  ~RunFiles() {
    const std::pair<const std::string*, bool> made[] = {
        {&records, recordsCreated}, {&newIndex, newIndexCreated}, {&newList, newListCreated}};
    for (const auto& [path, created] : made) {
      if (created) (void)platform::removeFile(*path, platform::NameCase::kExact);
    }
  }
  RunFiles(const RunFiles&) = delete;
  RunFiles& operator=(const RunFiles&) = delete;

  std::string index;
  std::string newIndex;
  std::string list;
  std::string newList;
  std::string records;
  // Set once the run has created the file (a renamed one is then simply no longer there).
  bool recordsCreated = false;
  bool newIndexCreated = false;
  bool newListCreated = false;
};

// Why a run ends without a new index: the console text and the exit code.
struct Failure {
  std::string text;
  int exitCode = kExitFailure;
};

Failure failure(const char* format, const std::string& name, int exitCode = kExitFailure) {
  return {ftn::formatText(format, name.c_str()), exitCode};
}

// Prints the failure and that the previous index stays.
int endWithoutIndex(const Failure& failure, const RunFiles& files) {
  ftn::printConsole(failure.text);
  const bool previous = platform::fileExists(files.index);
  ftn::printConsole(ftn::formatText(previous ? kIndexKept.c_str() : kIndexNotWritten.c_str(),
                                    files.index.c_str()));
  return failure.exitCode;
}

// The bytes left in the file behind the end mark, padding marks not counted.
long bytesAfterMark(platform::File& file) {
  long count = 0;
  for (int byte = file.readByte(); byte >= 0; byte = file.readByte()) {
    if (byte != ftn::kEndOfFileMark) count += 1;
  }
  return count;
}

// Why the file a NODELIST value names is not there to be read.
std::string missingReason(std::string_view value, const std::string& name) {
  if (platform::directoryExists(name)) return "ist ein Verzeichnis";
  if (value.find_first_of("*?") != std::string_view::npos) return "keine passende Datei";
  return "nicht gefunden";
}

// Compiles the nodelist of one NODELIST value and notes it for the source list. The file
// is looked at before and after it is read: one that changed meanwhile (a nodelist still
// being unpacked) fails the run, as one that cannot be opened or read does.
std::optional<Failure> compileNodelistOf(std::string_view value, CompileState& state,
                                         std::vector<ftn::NodelistSource>& sources) {
  const std::string name = ftn::resolveNodelistName(value);
  ftn::printConsole(ftn::formatText(kNodelistLine.c_str(), name.c_str()));
  ftn::NodelistSource before;
  if (!ftn::describeNodelistSource(value, name, before)) {
    return failure(kNodelistNotOpenable.c_str(), missingReason(value, name),
                   kExitNodelistsIncomplete);
  }
  platform::File nodelist = platform::File::open(name, platform::OpenMode::kRead);
  if (!nodelist.isOpen()) {
    return failure(kNodelistNotOpenable.c_str(), "nicht lesbar", kExitNodelistsIncomplete);
  }
  ftn::TextReader reader(nodelist);
  compileNodelist(reader, state);
  if (reader.endedAtMark()) {
    const long after = bytesAfterMark(nodelist);
    if (after > kFewBytesAfterMark) {
      ftn::printConsole(ftn::formatText(kTextAfterMark.c_str(), after));
    }
  }
  if (nodelist.failed()) {
    return failure(kNodelistNotReadable.c_str(), "Lesefehler", kExitNodelistsIncomplete);
  }
  ftn::NodelistSource after;
  if (!ftn::describeNodelistSource(value, name, after) || after != before) {
    return failure(kNodelistNotReadable.c_str(), std::string("beim Lesen geändert"_cp.view()),
                   kExitNodelistsIncomplete);
  }
  sources.push_back(std::move(before));
  return std::nullopt;
}

// Compiles the nodelists of the NODELIST values in the order of the configuration; the
// values end at the first empty one. Every value must give a nodelist that is read whole,
// and there must be at least one.
std::optional<Failure> compileConfiguredNodelists(platform::File& config, const std::string& path,
                                                  CompileState& state,
                                                  std::vector<ftn::NodelistSource>& sources) {
  ftn::TextReader reader(config);
  for (bool fromStart = true;; fromStart = false) {
    const std::optional<std::string> value = ftn::readConfigValue(reader, "NODELIST", fromStart);
    if (!value || value->empty()) break;
    if (std::optional<Failure> failed = compileNodelistOf(*value, state, sources)) return failed;
  }
  if (config.failed()) return failure(kConfigNotOpenable.c_str(), path);
  if (sources.empty()) return failure(kNoNodelist.c_str(), path, kExitNodelistsIncomplete);
  if (state.nodeOffset == 0) return Failure{std::string(kNoNodes.view()), kExitNodelistsIncomplete};
  return std::nullopt;
}

// ---- Publishing ------------------------------------------------------------------------

// A file of the run, complete under its temporary name.
struct FinishedFile {
  const std::string& temporaryPath;
  const std::string& path;
};

enum class Publication { kPublished, kNothing, kFirstOnly };

// Gives the finished files their names in order, each replacing the previous file of its
// name in one step, and then writes their directory's entries to the disk. Their data
// must already be on the disk (File::syncData), so that no power cut leaves a named file
// without its data. The index goes first: a source list never names nodelists for an
// index older than it. `directory` holds them all ("" the current one). `directorySynced`
// tells whether the last step succeeded; without it the files have their names, but a
// power cut may yet take them back.
Publication publishFiles(std::span<const FinishedFile> files, std::string_view directory,
                         bool& directorySynced) {
  directorySynced = false;
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (!ftn::publishKept(files[i].temporaryPath, files[i].path, true).ok()) {
      return i == 0 ? Publication::kNothing : Publication::kFirstOnly;
    }
  }
  directorySynced = platform::syncDirectory(directory);
  return Publication::kPublished;
}

// Writes the file under its temporary name and puts its data on the disk; `created` tells
// whether the file was made.
bool writeFinished(const std::string& temporaryPath, std::string_view bytes, bool& created) {
  platform::File file =
      platform::File::open(temporaryPath, platform::OpenMode::kCreate, platform::NameCase::kExact);
  created = file.isOpen();
  return file.isOpen() && file.write(bytes) && file.syncData() && file.close();
}

// Writes the index into its file under the temporary name (`index`, created at the start of
// the run) from the compiled tables and the record file, and puts its data on the disk.
bool writeNewIndex(platform::File& index, const RunFiles& files, const CompileState& state) {
  platform::File records =
      platform::File::open(files.records, platform::OpenMode::kRead, platform::NameCase::kExact);
  return records.isOpen() && writeIndex(index, state, records) && index.syncData() && index.close();
}

// Writes the index and its source list and lets them take their names.
int publishIndex(platform::File& index, RunFiles& files, const CompileState& state,
                 const std::vector<ftn::NodelistSource>& sources) {
  if (!writeNewIndex(index, files, state)) {
    return endWithoutIndex(failure(kIndexNotCreatable.c_str(), files.index), files);
  }
  if (!writeFinished(files.newList, ftn::encodeSourceList(sources), files.newListCreated)) {
    return endWithoutIndex(failure(kListNotWritable.c_str(), files.list), files);
  }
  const FinishedFile finished[] = {{files.newIndex, files.index}, {files.newList, files.list}};
  const std::string directory = ftn::directoryOf(files.index);
  bool directorySynced = false;
  switch (publishFiles(finished, directory, directorySynced)) {
    case Publication::kPublished:
      break;
    case Publication::kNothing:
      return endWithoutIndex(failure(kIndexNotCreatable.c_str(), files.index), files);
    case Publication::kFirstOnly:
      ftn::printConsole(ftn::formatText(kListNotWritable.c_str(), files.list.c_str()));
      return kExitFailure;
  }
  if (!directorySynced) {
    ftn::printConsole(ftn::formatText(kDirectoryNotSynced.c_str(), files.index.c_str()));
  }
  ftn::printConsole(ftn::formatText(kEndLine.c_str(), state.lineCount));
  return kExitOk;
}

// A name that can never become the index file, or whose source list could not take its
// name.
bool unusableIndexName(const RunFiles& files) {
  return files.index.empty() || platform::directoryExists(files.index) ||
         platform::directoryExists(files.list) || ftn::equalsNoCase(files.list, files.index);
}

int usageFailure(const std::string& argument) {
  ftn::printConsole(ftn::formatText(kStartLine.c_str(), kProgramName));
  ftn::printConsole(ftn::formatText(kUnknownArgument.c_str(), argument.c_str()));
  ftn::printConsole(kUsage.view());
  return kExitUsage;
}

}  // namespace

Arguments parseArguments(std::span<const std::string_view> arguments) {
  constexpr std::string_view kConfigOption = "-cfg:";
  constexpr std::string_view kIndexOption = "-ndx:";
  Arguments parsed;
  bool help = false;
  bool version = false;
  for (std::string_view argument : arguments) {
    if (ftn::startsWithNoCase(argument, kConfigOption)) {
      parsed.options.configPath = argument.substr(kConfigOption.size());
    } else if (ftn::startsWithNoCase(argument, kIndexOption)) {
      parsed.options.indexPath = argument.substr(kIndexOption.size());
    } else if (argument == "--help") {
      help = true;
    } else if (argument == "--version") {
      version = true;
    } else if (parsed.request != Request::kUnknownArgument) {
      parsed.request = Request::kUnknownArgument;
      parsed.unknown = argument;
    }
  }
  if (parsed.request == Request::kRun && help) parsed.request = Request::kHelp;
  if (parsed.request == Request::kRun && version) parsed.request = Request::kVersion;
  return parsed;
}

int runCommandLine(const Arguments& arguments) {
  switch (arguments.request) {
    case Request::kRun:
      return runKnotix(arguments.options);
    case Request::kHelp:
      ftn::printConsole(ftn::formatText(kStartLine.c_str(), kProgramName));
      ftn::printConsole(kUsage.view());
      return kExitOk;
    case Request::kVersion:
      ftn::printConsole(std::string(kProgramName) + "\n");
      return kExitOk;
    case Request::kUnknownArgument:
      break;
  }
  return usageFailure(arguments.unknown);
}

int runKnotix(const KnotixOptions& options) {
  ftn::printConsole(ftn::formatText(kStartLine.c_str(), kProgramName));
  RunFiles files(options);
  platform::File config;
  if (!platform::directoryExists(options.configPath)) {
    config = platform::File::open(options.configPath, platform::OpenMode::kRead);
  }
  if (!config.isOpen()) {
    return endWithoutIndex(failure(kConfigNotOpenable.c_str(), options.configPath), files);
  }
  // The new index is created now, so that a name it cannot have ends the run before the
  // nodelists are read.
  platform::File index;
  if (!unusableIndexName(files)) {
    index = platform::File::open(files.newIndex, platform::OpenMode::kCreate,
                                 platform::NameCase::kExact);
  }
  files.newIndexCreated = index.isOpen();
  if (!index.isOpen()) {
    return endWithoutIndex(failure(kIndexNotCreatable.c_str(), options.indexPath), files);
  }
  platform::File records =
      platform::File::open(files.records, platform::OpenMode::kCreate, platform::NameCase::kExact);
  files.recordsCreated = records.isOpen();
  if (!records.isOpen()) {
    return endWithoutIndex({std::string(kRecordsNotCreatable.view())}, files);
  }
  CompileState state(records);
  std::vector<ftn::NodelistSource> sources;
  std::optional<Failure> failed =
      compileConfiguredNodelists(config, options.configPath, state, sources);
  config.close();
  if (!records.close() || state.writeFailed) {
    // A record that could not be written fails the run before anything the nodelists said.
    failed = Failure{std::string(kRecordsNotCreatable.view())};
  }
  if (failed) return endWithoutIndex(*failed, files);
  return publishIndex(index, files, state, sources);
}

}  // namespace knotix
