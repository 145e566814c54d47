// Fuzz target: the SEEN-BY and PATH edits over an echomail text and an argument, both
// outside input (the text from a packet, the argument from a filter file). The input's
// first line is the argument, the rest the text. Every edit must keep within the size
// limit, and a deletion must never make the text longer.
#include "sievix/filter/seenby_path.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t lineEnd = input.find('\n');
  std::string_view argument = input.substr(0, lineEnd);
  std::string_view text =
      lineEnd == std::string_view::npos ? std::string_view() : input.substr(lineEnd + 1);
  const std::size_t maxSize = text.size() + 16;
  using sievix::DistributionEdit;
  std::string edited;
  if (sievix::addSeenby(text, argument, false, maxSize, edited) == DistributionEdit::kChanged) {
    check(edited.size() > text.size() && edited.size() <= maxSize);
  }
  if (sievix::addPath(text, argument, maxSize, edited) == DistributionEdit::kChanged) {
    check(edited.size() > text.size() && edited.size() <= maxSize);
  }
  if (sievix::delSeenby(text, argument, false, edited) == DistributionEdit::kChanged) {
    check(edited.size() < text.size());
  }
  if (sievix::delPath(text, argument, false, edited) == DistributionEdit::kChanged) {
    check(edited.size() < text.size());
  }
  if (sievix::killSeenby(text, false, edited) == DistributionEdit::kChanged) {
    check(edited.size() < text.size());
  }
  if (sievix::killPath(text, false, edited) == DistributionEdit::kChanged) {
    check(edited.size() < text.size());
  }
  return 0;
}
