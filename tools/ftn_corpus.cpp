// ftn_corpus: writes FTN packets that look like the mail a node and its points exchange.
//
//   ftn_corpus example <packet dir>
//       the few packets of the example system (examples/): a point's outgoing mail with a
//       request to the robot, echomail and netmail from the uplink to the point, and one
//       packet of a system nobody configured. Always the same bytes.
//   ftn_corpus bench <packet dir> [--megabytes N] [--messages M] [--seed S]
//                    [--from ADDR] [--to ADDR]
//       the throughput corpus: type 2+ packets of a few hundred kilobytes from ADDR to
//       ADDR, echomail in dozens of areas and some netmail, message sizes from about 200
//       bytes to 60 KB with most messages small. It writes until both N MiB and M messages
//       are reached (defaults 100 and 200000). The same seed gives the same bytes.
//
//   ftn_corpus nodelist <file>
//       the nodelist of the benchmark's zone: the nets the corpus writers live in, about
//       27,000 lines, one node in twenty Down, Hold or Pvt. Always the same bytes.
//
// The packets are written by a small writer of its own (corpus_packets.h), field by field,
// on purpose apart from the filter's own packet code: a corpus that came out of the
// reader's twin would hide the faults both share. Each of the three things it makes has a
// file of its own: corpus_example, corpus_bench, corpus_nodelist.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "common/address.h"
#include "tools/corpus_bench.h"
#include "tools/corpus_example.h"
#include "tools/corpus_nodelist.h"
#include "tools/corpus_packets.h"

namespace {

using corpus::BenchOptions;
using ftn::FtnAddress;

constexpr const char* kUsage =
    "usage: ftn_corpus example <packet dir>\n"
    "       ftn_corpus nodelist <file>\n"
    "       ftn_corpus bench <packet dir> [--megabytes N] [--messages M] [--seed S]\n"
    "                        [--from ADDR] [--to ADDR]\n";

[[nodiscard]] bool parseNumber(std::string_view text, std::uint64_t& value) {
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

// zone:net/node or zone:net/node.point; a zone is required.
[[nodiscard]] bool parseAddress(std::string_view text, FtnAddress& address) {
  address = FtnAddress{};
  return ftn::scanAddress(text, address) >= 3 && address.zone != 0;
}

[[nodiscard]] bool parseBenchOption(std::string_view name, std::string_view value,
                                    BenchOptions& options) {
  if (name == "--megabytes") return parseNumber(value, options.megabytes);
  if (name == "--messages") return parseNumber(value, options.messages);
  if (name == "--seed") return parseNumber(value, options.seed);
  if (name == "--from") return parseAddress(value, options.from);
  if (name == "--to") return parseAddress(value, options.to);
  return false;
}

// args[0] is "bench", args[1] the directory, then option and value pairs.
[[nodiscard]] bool parseBenchOptions(const std::vector<std::string_view>& args,
                                     BenchOptions& options) {
  options.directory = std::string(args[1]);
  for (std::size_t i = 2; i < args.size(); i += 2) {
    if (i + 1 >= args.size() || !parseBenchOption(args[i], args[i + 1], options)) {
      std::fprintf(stderr, "ftn_corpus: bad option '%.*s'\n%s", static_cast<int>(args[i].size()),
                   args[i].data(), kUsage);
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "example")
    return corpus::writeExampleCorpus(std::string(args[1]));
  if (args.size() == 2 && args[0] == "nodelist")
    return corpus::writeBenchNodelist(std::string(args[1]));
  if (args.size() >= 2 && args[0] == "bench") {
    BenchOptions options;
    if (!parseBenchOptions(args, options)) return corpus::kExitUsage;
    return corpus::writeBenchCorpus(options);
  }
  std::fputs(kUsage, stderr);
  return corpus::kExitUsage;
}
