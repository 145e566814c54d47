// "sievix --check [USER-ADDRESS...]": the sysop's check of a home before it runs, as a web
// server's or a mail server's configuration test does. sievix.cfg, the filter files of every
// user (or of the users named), every file and directory they name and the nodelist index
// are read and every problem is reported with its file, line and reason. Nothing is
// written: no log, no file, no mail, no directory created.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sievix {

// `arguments` are the command line without the program's name, beginning with "--check".
// Returns 0 when nothing was found, 1 when only warnings were, 2 when errors were.
[[nodiscard]] int runCheck(const std::vector<std::string>& arguments, std::string_view programPath);

}  // namespace sievix
