// The input is the text of a nodelist source list. What reads gives the same lines when it
// is written and read again.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/nodelist_sources.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<ftn::NodelistSource> sources;
  std::size_t errorLine = 0;
  if (ftn::parseSourceList(text, sources, errorLine) != ftn::SourceListParse::kParsed) {
    if (errorLine == 0) __builtin_trap();
    return 0;
  }
  std::vector<ftn::NodelistSource> again;
  if (ftn::parseSourceList(ftn::encodeSourceList(sources), again, errorLine) !=
          ftn::SourceListParse::kParsed ||
      again != sources) {
    __builtin_trap();
  }
  return 0;
}
