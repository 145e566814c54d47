// The command lines of a request and the text blocks behind them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sievix {

// The commands, recognised by their first characters (ASCII case ignored), in this order.
enum class RemoteCommand {
  kSendFilter,  // %SEND FILTER
  kNew,         // %NEU
  kAdd,         // %ADD
  kDelete,      // %DEL
  kPassive,     // %PASSIV
  kActive,      // %AKTIV
  kSendLog,     // %SEND_LOG
  kSendStat,    // %SEND_STAT
  kTextNew,     // %TEXT NEU (only with a text limit above 0, as the other %TEXT commands)
  kTextInfo,    // %TEXT INFO
  kTextDelete,  // %TEXT DEL
  kTextSend,    // %TEXT SEND
  kHelp,        // %HILFE, %HELP
  kEnd,         // %END: nothing; it ends a text block
  kUnknown,
};

// The command a (trimmed) line begins with; a line only has to begin with the command
// word, so "%ADDIERE" is %ADD.
[[nodiscard]] RemoteCommand recogniseCommand(std::string_view line, int textLimit);

// What stands behind the command word a line begins with (as recogniseCommand finds it),
// trimmed: the name of "%TEXT SEND Brief". Empty for an unknown command.
[[nodiscard]] std::string_view commandArgument(std::string_view line, int textLimit);

// How a text block is copied: "filter" for %NEU and %ADD, "text" for %TEXT NEU.
enum class BlockMode { kFilter, kText };

struct BlockEnd {
  std::size_t next = 0;       // where the line that ended the block begins
  bool requestEnded = false;  // the block ran to the end of the body or (filter) a tear line
};

// Copies the lines behind a command line (starting at `start`) into `target`, each ended by
// "\n"; a line cut because it is over-long is put together again. A line that begins with
// '%' ends the block and is the next command line. In filter mode empty and kludge lines
// are left out and a tear line ends the block and the request; in text mode only kludge
// lines are left out. The end of the body ends block and request.
[[nodiscard]] BlockEnd copyTextBlock(std::string_view body, std::size_t start, std::string& target,
                                     BlockMode mode);

}  // namespace sievix
