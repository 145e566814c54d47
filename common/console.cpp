#include "common/console.h"

#include "common/cp437.h"
#include "platform/platform.h"

namespace ftn {

void printConsole(std::string_view cp437) {
  static const bool utf8 = platform::standardOutputIsUtf8Terminal();
  if (utf8) {
    platform::writeStandardOutput(cp437ToUtf8(cp437));
  } else {
    platform::writeStandardOutput(cp437);
  }
}

}  // namespace ftn
