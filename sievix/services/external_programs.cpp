#include "sievix/services/external_programs.h"

#include <algorithm>

#include "common/cp437.h"
#include "common/ftn_vocabulary.h"
#include "common/published_file.h"
#include "common/text.h"
#include "common/text_io.h"
#include "common/wildcard.h"
#include "platform/platform.h"
#include "sievix/runtime/confinement.h"
#include "sievix/runtime/log.h"
#include "sievix/services/body_lines.h"
#include "sievix/services/file_io.h"

using namespace ftn::literals;

namespace sievix {

namespace {

constexpr std::string_view kMessageTextName = "MSGTEXT.TXT";
constexpr char kCommandStart = '%';

int logProgramResult(int result, Log& log) {
  if (result < 0) {
    logMessage(log, LogClass::kError,
               "Programm konnte nicht gestartet werden (nicht gefunden?)"_cp.view());
    return -1;
  }
  logMessage(log, LogClass::kStatistics,
             ftn::formatText("Programm beendet. Rückgabewert: %i"_cp.c_str(), result));
  return result;
}

// The command text of an EXE argument: in front of its first ';', without white space
// around it.
std::string_view commandText(std::string_view argument) {
  return ftn::trimBoth(argument.substr(0, argument.find(';')));
}

// The template name behind the first ';', without white space around it; empty without.
std::string_view templateName(std::string_view argument) {
  std::size_t semicolon = argument.find(';');
  if (semicolon == std::string_view::npos) return {};
  return ftn::trimBoth(argument.substr(semicolon + 1));
}

// The words of a command text, split at every blank (two blanks in a row give an empty
// word).
std::vector<std::string> commandWords(std::string_view command) {
  std::vector<std::string> words;
  for (;;) {
    std::size_t blank = command.find(' ');
    words.emplace_back(command.substr(0, blank));
    if (blank == std::string_view::npos) return words;
    command.remove_prefix(blank + 1);
  }
}

// A program path with a ".." component could climb out of the directory an EXE_FILTER
// pattern names ("C:\TOOLS\..\OTHER\X.EXE" matches "C:\TOOLS\*").
bool programClimbsUp(std::string_view argument) {
  std::string_view program = commandText(argument);
  program = program.substr(0, program.find(' '));
  std::vector<std::string_view> components = pathComponents(program);
  return std::find(components.begin(), components.end(), "..") != components.end();
}

std::string inDirectory(const std::string& directory, std::string_view name) {
  if (directory.empty()) return std::string(name);
  return ftn::withTrailingSeparator(directory) + std::string(name);
}

// The message text for a program: the body's lines up to the first one that begins with
// '%', kludge lines left out, each followed by a line feed.
void writeMessageText(std::string_view body, std::string& out) {
  std::string_view line;
  for (long next = nextWholeLine(body, 0, line); next >= 0;
       next = nextWholeLine(body, static_cast<std::size_t>(next), line)) {
    if (!line.empty() && line[0] == kCommandStart) return;
    if (!line.empty() && line[0] == ftn::kKludgeStart) continue;
    out.append(line);
    out.push_back('\n');
  }
}

// Fills the named template into `out`; false (logged) when it is refused or cannot be
// opened, so that the message text is written instead.
bool fillNamedTemplate(const TemplateContext& context, std::string_view name,
                       const NameSource& names, Log& log, std::string& out) {
  std::optional<std::string> path = userFile(names, name, FileUse::kRead, log);
  if (!path) return false;
  platform::File file = platform::File::open(*path, platform::OpenMode::kRead);
  if (!file.isOpen()) {
    logMessage(log, LogClass::kError,
               ftn::formatText("! Kann nicht öffnen: %s (Datei nicht vorhanden?!)"_cp.c_str(),
                               path->c_str()));
    return false;
  }
  ftn::TextReader reader(file, ftn::TextDecoding::kCp437OrUtf8);
  noteTextFile(log, *path, reader.facts());
  fillTemplate(context, reader, out);
  return true;
}

// Writes the text beside the file ("MSGTEXT.TXT.<process>") and renames it over the old
// one, so that a program never reads half of it.
bool replaceFile(const std::string& path, std::string_view text) {
  std::string temporary = ftn::formatText("%s.%ld", path.c_str(), platform::currentProcessId());
  return ftn::replaceFile(path, temporary, text).ok();
}

// Logs "Starte" with the program and its arguments, starts it, waits for it and logs its
// result. Returns its exit value, or -1 when it could not be started.
int runAndLog(const std::vector<std::string>& argv, Log& log) {
  if (log.file.isOpen()) {
    logPrefix(log, LogClass::kProgress);
    logRaw(log, "Starte ");
    for (const std::string& argument : argv) {
      logRaw(log, argument);
      logRaw(log, " ");
    }
    log.file.flush();
  }
  return logProgramResult(platform::runProgram(argv), log);
}

}  // namespace

int runCommandLineProgram(const std::vector<std::string>& arguments, Log& log) {
  return runAndLog(std::vector<std::string>(arguments.begin() + 1, arguments.end()), log);
}

bool isCommandPermitted(std::string_view argument, const ExePermission& permission, Log& log) {
  argument = ftn::trimLeft(argument);
  const std::vector<std::string>& patterns = permission.exeFilters;
  bool matches = std::any_of(patterns.begin(), patterns.end(), [&](const std::string& pattern) {
    return ftn::wildcardMatch(pattern, argument, ftn::CaseMode::kIgnore);
  });
  bool permitted = permission.exeMode ? matches : permission.denyList && !matches;
  if (permitted && programClimbsUp(argument)) permitted = false;
  if (!permitted) {
    logMessage(log, LogClass::kError,
               ftn::formatText("  '%s' ist als nicht ausführbar konfiguriert!"_cp.c_str(),
                               std::string(argument).c_str()));
  }
  return permitted;
}

bool prepareMessageText(const TemplateContext& context, std::string_view argument,
                        const std::string& homeDirectory, const NameSource& names, Log& log) {
  std::string text;
  std::string_view name = templateName(argument);
  if (name.empty() || !fillNamedTemplate(context, name, names, log, text)) {
    text.clear();
    writeMessageText(context.body, text);
  }
  std::string path = inDirectory(homeDirectory, kMessageTextName);
  if (!replaceFile(path, text)) {
    logMessage(log, LogClass::kError,
               ftn::formatText("  Kann '%s' nicht erstellen.", path.c_str()));
    return false;
  }
  return true;
}

void removeStaleMessageText(const std::string& homeDirectory) {
  const std::string prefix = std::string(kMessageTextName) + ".";
  for (const std::string& name :
       platform::listFiles(inDirectory(homeDirectory, "."), prefix + "*")) {
    long process = ftn::readInteger(std::string_view(name).substr(prefix.size()));
    if (process > 0 &&
        (process == platform::currentProcessId() || !platform::processExists(process))) {
      static_cast<void>(ftn::unpublish(inDirectory(homeDirectory, name)));
    }
  }
}

int runCommand(std::string_view argument, Log& log) {
  return runAndLog(commandWords(commandText(argument)), log);
}

}  // namespace sievix
