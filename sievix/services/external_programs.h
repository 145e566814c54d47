// Programs the filter starts: the one named on its own command line before or after the
// packet run ("-1"/"-2"), and those of EXE actions.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sievix/services/templates.h"

namespace sievix {

struct Log;

// Starts the program named by arguments[1] with the arguments after it (arguments[0] is
// "-1" or "-2"), waits for it and logs its result. Returns its exit value, or -1 when it
// could not be started.
[[nodiscard]] int runCommandLineProgram(const std::vector<std::string>& arguments, Log& log);

// Whether an EXE action may run its argument: with EXE_MODE on only what an EXE_FILTER
// pattern matches, with it off everything no pattern matches. A refusal is logged.
[[nodiscard]] bool isCommandPermitted(std::string_view argument,
                                      const std::vector<std::string>& exeFilters, bool exeMode,
                                      Log& log);

// Writes MSGTEXT.TXT in the home directory: the template named behind the argument's ';'
// (in the user directory) filled with the message, or else the message text. False when
// the file cannot be written (logged); the program is then not started.
[[nodiscard]] bool prepareMessageText(const TemplateContext& context, std::string_view argument,
                                      const std::string& homeDirectory,
                                      const std::string& userDirectory, Log& log);

// Starts the command text of an EXE argument (the part before its ';'), waits for it and
// logs its result, which it returns (-1 when it could not be started).
int runCommand(std::string_view argument, Log& log);

}  // namespace sievix
