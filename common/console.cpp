#include "common/console.h"

#include "common/cp437.h"
#include "platform/platform.h"

namespace ftn {

namespace {

// Whether the console's last line still waits for its line end. The console is one for the
// process, so this is the one thing kept about it.
bool lineOpen = false;

}  // namespace

void printConsole(std::string_view cp437) {
  if (!cp437.empty()) lineOpen = cp437.back() != '\n';
  static const bool utf8 = platform::standardOutputIsUtf8Terminal();
  if (utf8) {
    platform::writeStandardOutput(cp437ToUtf8(cp437));
  } else {
    platform::writeStandardOutput(cp437);
  }
}

void endConsoleLine() {
  if (lineOpen) printConsole("\n");
}

}  // namespace ftn
