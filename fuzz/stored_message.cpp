// The input is a stored message: its 190-byte header, as decoded and as read from a file,
// the attribute names of its subject, and its text through the packet reader. Encoding a
// decoded header and decoding it again must give the same header.
#include "formats/stored_message.h"

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/text.h"
#include "formats/packet_reader.h"

namespace {

bool sameHeader(const ftn::StoredMessageHeader& a, const ftn::StoredMessageHeader& b) {
  return a.fromUserName == b.fromUserName && a.toUserName == b.toUserName &&
         a.subject == b.subject && a.dateTime == b.dateTime &&
         ftn::encodeStoredMessageHeader(a) == ftn::encodeStoredMessageHeader(b);
}

void readText(platform::File& file) {
  ftn::PacketReader reader;
  reader.maxSizeKb = 16;
  ftn::PacketString string;
  if (ftn::readPacketString(reader, file, string) != ftn::StringRead::kFailed) {
    ftn::MessageBody body;
    body.text = ftn::MessageText{string.text, string.length};
    ftn::splitKludges(body.text, body, string.length % 2 == 1);
  }
  (void)ftn::resetPacketReader(reader, file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> input(data, size);
  const ftn::StoredMessageHeader decoded = ftn::decodeStoredMessageHeader(input);

  platform::File file = platform::File::fromMemory(input);
  ftn::StoredMessageHeader read;
  ftn::readStoredMessageHeader(file, read);
  if (!sameHeader(read, decoded)) __builtin_trap();
  readText(file);

  const ftn::AttributeFlags flags = ftn::parseAttributeFlags(ftn::fieldText(decoded.subject));
  if (flags.word == 0 && !flags.suspicious && ftn::fieldText(decoded.subject).size() > 2 &&
      ftn::findText(ftn::fieldText(decoded.subject), "ORG") < 0) {
    __builtin_trap();  // three or more characters without a single name are suspicious
  }

  const auto encoded = ftn::encodeStoredMessageHeader(decoded);
  if (!sameHeader(ftn::decodeStoredMessageHeader(encoded), decoded)) __builtin_trap();
  return 0;
}
