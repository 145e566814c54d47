// The input is a packet. It is read as the filter reads one: the header, then message by
// message the header fields, the text, the AREA line and the kludges, and every message is
// written back into a packet (on /dev/null). The message buffer is the smallest one, so
// that inputs reach its limits. Bit 0 of the input's first byte chooses the messy kludge
// mode, in which kludges are taken out of the middle of the text.
#include "formats/packet_reader.h"

#include <cstddef>
#include <cstdint>
#include <span>

#include "common/text.h"
#include "formats/packed_message_writer.h"
#include "formats/packet_header.h"

namespace {

constexpr std::size_t kSmallestBufferKb = 16;

platform::File& sink() {
  static platform::File file = platform::File::open("/dev/null", platform::OpenMode::kCreate);
  return file;
}

// What holds for every message, whatever the input.
void checkMessage(const ftn::PackedMessage& message, const ftn::MessageBody& body, const char* text,
                  std::size_t length) {
  if (ftn::fieldText(message.toUserName).size() > 35) __builtin_trap();
  if (ftn::fieldText(message.fromUserName).size() > 35) __builtin_trap();
  if (ftn::fieldText(message.subject).size() > 71) __builtin_trap();
  if (body.areaName.size() > ftn::kMaxAreaNameLength) __builtin_trap();
  if (body.kludges.size() > ftn::kMaxKludgeTextLength) __builtin_trap();
  // The text only ever shrinks within the buffer it was read into.
  std::string_view rest = body.text.view();
  if (rest.data() < text || rest.data() + rest.size() > text + length) __builtin_trap();
}

// One message: false when the packet has ended, regularly or damaged.
bool filterMessage(ftn::PacketReader& reader, platform::File& packet, bool messy) {
  ftn::PackedMessage message;
  if (ftn::readPackedMessage(reader, packet, message) != ftn::MessageRead::kRead) return false;
  bool ended = false;
  std::size_t length = 0;
  ftn::MessageBody body;
  if (ftn::readMessageBody(reader, packet, body, messy, ended, length) != ftn::BodyRead::kRead) {
    if (reader.error == ftn::ReaderError::kNone) __builtin_trap();
    return false;
  }
  // The text was the string just consumed: with its NUL, unless the packet ended.
  const char* text = reader.buffer.get() + reader.position - length - (ended ? 0 : 1);
  checkMessage(message, body, text, length);
  (void)ftn::writePackedMessage(message, body, sink());
  return !ended;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const bool messy = size > 0 && (data[0] & 1) != 0;
  platform::File packet = platform::File::fromMemory(std::span<const std::uint8_t>(data, size));
  ftn::PacketReader reader;
  reader.maxSizeKb = kSmallestBufferKb;
  ftn::PacketHeader header;
  if (ftn::readPacketHeader(packet, header) == ftn::HeaderRead::kRead) {
    (void)ftn::packetOriginAddress(header);
    (void)ftn::packetDestinationAddress(header);
    (void)ftn::writePacketHeader(header, sink());
    while (filterMessage(reader, packet, messy)) {
    }
    (void)ftn::endPacket(sink());
  }
  (void)ftn::resetPacketReader(reader, packet);
  if (reader.ahead != 0 || reader.endOfFile) __builtin_trap();
  ftn::releasePacketReader(reader);
  return 0;
}
