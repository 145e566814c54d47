// Console output. The system's texts are CP437; a terminal whose locale speaks UTF-8 is
// given UTF-8 instead so that the sysop can read it, everything else gets the bytes.
#pragma once

#include <string_view>

namespace ftn {

void printConsole(std::string_view cp437);

// Ends the console's last line with a line end, unless it has one or nothing was printed,
// so that the shell's prompt (or the next program's output) starts a line of its own.
void endConsoleLine();

}  // namespace ftn
