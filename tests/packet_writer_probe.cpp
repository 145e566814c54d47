// A small program around the packet writer, for the crash test of moved messages (the
// filter's actions are not needed for it).
//
//   packet_writer_probe write <dir> [damaged]
//       holds <dir>/in/X.PKT as a run does and writes its copy: the messages of the packet
//       one after the other, split before the 3rd and the 5th, the even ones moved into a
//       packet of copies in <dir>/out/ instead; then the commit (with "damaged" as for a
//       damaged packet).
//   packet_writer_probe recover <dir>
//       what the next run does before it looks at the packet: the journals of in/ are
//       finished, then the packet is held and recovered.
#include <cstring>
#include <string>

#include "platform/platform.h"
#include "sievix/driver/packet_commit.h"
#include "sievix/driver/packet_writer.h"
#include "sievix/runtime/log.h"

namespace {

constexpr std::size_t kHeaderSize = 58;
constexpr std::size_t kMessageHeaderSize = 34;

// The packed messages of a packet, read as the tests' packets are built: header, three
// strings, text; nothing of a damaged last one.
std::vector<std::string> messagesOf(const std::string& bytes) {
  std::vector<std::string> messages;
  std::size_t position = kHeaderSize;
  while (position + kMessageHeaderSize + 1 <= bytes.size() && bytes[position] != '\0') {
    std::size_t end = position + kMessageHeaderSize;
    for (int field = 0; field < 4 && end != std::string::npos; ++field) {
      end = bytes.find('\0', end);
      if (end != std::string::npos) ++end;
    }
    if (end == std::string::npos) break;
    messages.push_back(bytes.substr(position, end - position));
    position = end;
  }
  return messages;
}

sievix::CommitPlaces placesIn(const std::string& directory, sievix::NameCounters& names) {
  return {directory + "/in/", "PKT", directory + "/out/", &names};
}

int write(const std::string& directory, bool damaged) {
  sievix::Log log;
  sievix::Console console{true};
  sievix::NameCounters names;
  const std::string input = directory + "/in/X.PKT";
  platform::File held = platform::File::open(input, platform::OpenMode::kReadExclusive);
  if (!held.isOpen()) return 2;
  std::string bytes;
  for (int byte = held.readByte(); byte >= 0; byte = held.readByte()) {
    bytes += static_cast<char>(byte);
  }
  sievix::PacketWriterSetup setup;
  setup.inputPath = input;
  std::memcpy(setup.header.bytes.data(), bytes.data(), kHeaderSize);
  setup.places = placesIn(directory, names);
  sievix::PacketWriter writer(log, console);
  if (writer.start(setup) != sievix::WriterResult::kOk) return 3;
  writer.sendCopiesToPacket({{2, 240, 7, 3}, "pw"});
  int number = 0;
  for (const std::string& message : messagesOf(bytes)) {
    number += 1;
    if ((number == 3 || number == 5) && writer.split() != sievix::WriterResult::kOk) return 4;
    bool written = number % 2 == 0 ? writer.writeCopy(message) : writer.writeMessage(message);
    if (!written) return 5;
  }
  writer.endOutput();
  return writer.commit(damaged, false).state == sievix::CommitState::kDone ? 0 : 6;
}

int recover(const std::string& directory) {
  sievix::Log log;
  sievix::NameCounters names;
  const sievix::CommitPlaces places = placesIn(directory, names);
  sievix::recoverDirectory(places, log);
  const std::string input = directory + "/in/X.PKT";
  platform::File held = platform::File::open(input, platform::OpenMode::kReadExclusive);
  if (held.isOpen()) static_cast<void>(sievix::recoverPacket(input, places, log));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 1;
  const std::string mode = argv[1];
  if (mode == "write") return write(argv[2], argc > 3 && std::strcmp(argv[3], "damaged") == 0);
  if (mode == "recover") return recover(argv[2]);
  return 1;
}
