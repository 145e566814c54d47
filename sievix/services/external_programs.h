// Programs the filter starts: the one named on its own command line before or after the
// packet run ("-1"/"-2"), and those of EXE actions.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sievix/runtime/confinement.h"
#include "sievix/services/templates.h"

namespace sievix {

struct Log;

// Starts the program named by arguments[1] with the arguments after it (arguments[0] is
// "-1" or "-2"), waits for it and logs its result. Returns its exit value, or -1 when it
// could not be started.
[[nodiscard]] int runCommandLineProgram(const std::vector<std::string>& arguments, Log& log);

// What the sysop lets EXE actions start.
struct ExePermission {
  std::vector<std::string> exeFilters;  // EXE_FILTER patterns
  bool exeMode = false;                 // EXE_MODE: the patterns name what may be started
  bool denyList = false;                // EXE_DENY_LIST: with EXE_MODE off, the patterns name
                                        // what may not be started, and all else may
};

// Whether an EXE action may run its argument. A user's filter file is outside input, so
// programs are started only from a list the sysop gives: with EXE_MODE on only what an
// EXE_FILTER pattern matches (the whole argument, letters in any case). With EXE_MODE off
// nothing, unless EXE_DENY_LIST is on: then everything no pattern matches. A program path
// with a ".." component is refused too, since it could climb out of the directory a pattern
// names. A refusal is logged ("  '%s' ist als nicht ausführbar konfiguriert!").
[[nodiscard]] bool isCommandPermitted(std::string_view argument, const ExePermission& permission,
                                      Log& log);

// Writes MSGTEXT.TXT in the home directory: the template named behind the argument's ';'
// (a name from the user's filter file, resolved by the confinement policy; a refused one
// is a '!' line) filled with the message, or else the message text: the body's lines up
// to the first that begins with '%', kludge lines left out, each followed by LF. The file
// is written beside and renamed over the old one. False when it cannot be written
// (logged); the program is then not started.
[[nodiscard]] bool prepareMessageText(const TemplateContext& context, std::string_view argument,
                                      const std::string& homeDirectory, const NameSource& names,
                                      Log& log);

// Removes the temporary files of MSGTEXT.TXT ("MSGTEXT.TXT.<process>") that runs which no
// longer exist (or this one) left in the home directory.
void removeStaleMessageText(const std::string& homeDirectory);

// Starts the command text of an EXE argument (the part before its ';'), waits for it and
// logs its result, which it returns (-1 when it could not be started). The text is split
// at every blank and the first word started directly with the others as its arguments,
// never through a command interpreter: what the text holds besides (';', '|', '&', '$',
// '`', line breaks) reaches the program as argument text and starts nothing else. A
// script is started by its interpreter line ("#!").
int runCommand(std::string_view argument, Log& log);

}  // namespace sievix
