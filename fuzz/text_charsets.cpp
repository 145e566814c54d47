// Fuzz target: bytes that come in another character set, as outside input: a text file
// that may be UTF-8 (a filter file, a list, sievix.cfg) and a message text whose CHRS
// kludge names a set. The decoder must never read past its input, never make a text longer,
// and give back what the encoder wrote; every set's conversion keeps lines where they stood.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "common/charset.h"
#include "common/cp437.h"
#include "common/ftn_vocabulary.h"
#include "common/text_io.h"
#include "platform/platform.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// Bytes below 0x80 stand where they stood.
void checkLowBytesKept(std::string_view in, std::string_view out) {
  check(in.size() == out.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (static_cast<std::uint8_t>(in[i]) < 0x80) check(out[i] == in[i]);
  }
}

void checkTextFile(std::string_view bytes) {
  const ftn::DecodedText decoded = ftn::decodeTextFile(bytes);
  check(decoded.text.size() <= bytes.size());
  if (decoded.encoding.encoding == ftn::TextEncoding::kCp437) {
    check(decoded.text == bytes && decoded.unmappableLines.empty());
    return;
  }
  // Written back in its encoding, the text reads the same.
  const std::string written = ftn::encodeTextFile(decoded.text, decoded.encoding);
  const ftn::DecodedText again = ftn::decodeTextFile(written);
  check(again.text == decoded.text && again.unmappableLines.empty());
  check(ftn::utf8ToCp437(ftn::cp437ToUtf8(decoded.text)) == decoded.text);
}

void checkReader(std::span<const std::uint8_t> data) {
  platform::File file = platform::File::fromMemory(data);
  ftn::TextReader reader(file, ftn::TextDecoding::kCp437OrUtf8);
  std::string line;
  std::size_t total = 0;
  while (reader.readLine(line)) {
    check(!line.empty() && line.size() <= ftn::kMaxLineLength);
    total += line.size();
  }
  check(total <= data.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  checkTextFile(bytes);
  checkReader({data, size});
  // A single kludge line names the same set line by line as among the kludges.
  const ftn::Charset ofKludges = ftn::charsetOfKludges(bytes);
  if (!bytes.empty() && bytes.front() == ftn::kKludgeStart &&
      bytes.find(ftn::kKludgeStart, 1) == std::string_view::npos) {
    check(ftn::charsetOfKludgeLine(bytes).value_or(ftn::Charset::kCp437) == ofKludges);
  }
  for (ftn::Charset charset :
       {ftn::Charset::kLatin1, ftn::Charset::kCp850, ftn::Charset::kCp866, ftn::Charset::kCp437}) {
    checkLowBytesKept(bytes, ftn::toCp437(charset, bytes));
  }
  std::size_t replaced = 0;
  const std::string fromUtf8 = ftn::utf8ToCp437(bytes, &replaced);
  check(fromUtf8.size() <= bytes.size() && replaced <= fromUtf8.size());
  return 0;
}
