// The filtered copy of one packet while it is written: its temporary file, the parts split
// off it, the separate packet that receives copied messages when the recipient user has a
// copy origin address, and the commit that makes all of them final together (see
// packet_commit.h). Until the commit nothing of it is visible under a packet's name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/address.h"
#include "formats/packed_message_writer.h"
#include "formats/packet_header.h"
#include "platform/platform.h"
#include "sievix/driver/packet_commit.h"
#include "sievix/filter/actions.h"

namespace sievix {

struct Log;
struct Console;

enum class WriterResult {
  kOk,
  kNotCreatable,      // the temporary copy could not be created (logged and printed:
                      // "Kann Datei %s nicht erstellen!")
  kHeaderNotWritten,  // its header could not be written (logged: "Schreiben des PKT-Headers
                      // fehlgeschlagen")
  kPartNotWritten,    // a part could not be finished ("Fehler beim Schreiben von %s! PKT
                      // bleibt unverändert.")
};

struct PacketWriterSetup {
  std::string inputPath;
  ftn::PacketHeader header;  // heads the copy and every part; its product data also heads
                             // the packet of copies
  CommitPlaces places;
};

// The separate packet for copies, for a recipient user with a copy origin address.
struct CopyPacketSetup {
  ftn::FtnAddress origin;  // the user's copy origin address
  std::string password;    // the packet password of the link the packet came from
};

class PacketWriter final : public CopyTarget {
 public:
  PacketWriter(Log& log, const Console& console) : log_(log), console_(console) {}
  // A writer that was started and neither committed nor aborted drops what it wrote.
  ~PacketWriter() override;
  PacketWriter(const PacketWriter&) = delete;
  PacketWriter& operator=(const PacketWriter&) = delete;

  // Creates the temporary copy beside the packet and writes the header into it.
  [[nodiscard]] WriterResult start(const PacketWriterSetup& setup);
  // From now on copies go into a packet of their own in the directory for new packets,
  // created at the first copy; without this call they go into the copy itself.
  void sendCopiesToPacket(const CopyPacketSetup& setup);

  // Appends one message to the copy. A failed write shows at the commit, which then leaves
  // the packet as it was.
  bool writeMessage(std::string_view packedMessage);
  bool writeMessage(const ftn::PackedMessage& message, const ftn::MessageBody& body);

  // Ends the copy written so far as a part of its own, which waits under a numbered
  // temporary name until the commit, and starts a new copy with the same header.
  [[nodiscard]] WriterResult split();

  // Appends a copied message in one piece, to the copy or to the packet of copies. False
  // when it could not be written completely (logged): nothing of it is then in the packet
  // of copies, and a copy it could not be appended to leaves its packet as it was.
  [[nodiscard]] bool writeCopy(std::string_view packedMessage) override;

  // Writes the end of the packet into the copy.
  void endOutput();
  // The size of the copy as written so far, in bytes.
  [[nodiscard]] std::int64_t outputSize();

  // Makes the copy, its parts, the packet of copies and the outbox's outputs final together,
  // as packet_commit.h describes, and logs what fails. The caller still holds the packet,
  // and hands the outbox's temporary files over to the journal (or discards them when
  // nothing changed).
  [[nodiscard]] CommitOutcome commit(bool damaged, bool dropCopy, const Outbox& outputs = {});
  // Drops everything written (the packet stays as it was); nothing after a commit.
  void abort();

 private:
  WriterResult openOutput();
  bool openCopyPacket();
  // The fatal failure of a copy, in the log and on the console, with the system's reason
  // when one is known (0: none).
  void reportNotWritten(const std::string& path, int systemError);
  void reportReason(int systemError);

  Log& log_;
  const Console& console_;
  std::string inputPath_;
  std::string temporaryPath_;
  ftn::PacketHeader header_;
  CommitPlaces places_;
  platform::File output_;
  bool outputCreated_ = false;  // the file under the temporary name is this writer's
  int parts_ = 0;
  bool active_ = false;  // started, neither committed nor aborted

  bool copiesToPacket_ = false;
  CopyPacketSetup copySetup_;
  std::string copyPacketPath_;
  platform::File copyPacket_;
  bool copyPacketCreated_ = false;
  std::int64_t copyPacketSize_ = 0;  // bytes of complete messages and header
  bool copyPacketDamaged_ = false;   // a failed copy could not be cut off again
};

}  // namespace sievix
