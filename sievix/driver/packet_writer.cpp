#include "sievix/driver/packet_writer.h"

#include "common/cp437.h"
#include "common/error_text.h"
#include "common/text.h"
#include "sievix/runtime/log.h"

using namespace ftn::literals;

namespace sievix {

namespace {

constexpr platform::NameCase kExact = platform::NameCase::kExact;

// The product data of a header as the text a new packet header takes (up to its first
// zero byte).
std::string productDataText(const ftn::PacketHeader& header) {
  std::string text;
  for (std::size_t i = 0; i < ftn::kPktProductDataSize; ++i) {
    std::uint8_t byte = header.bytes[ftn::kPktProductData + i];
    if (byte == 0) break;
    text += static_cast<char>(byte);
  }
  return text;
}

}  // namespace

PacketWriter::~PacketWriter() {
  if (active_) abort();
}

WriterResult PacketWriter::start(const PacketWriterSetup& setup) {
  inputPath_ = setup.inputPath;
  temporaryPath_ = temporaryPathFor(setup.inputPath);
  header_ = setup.header;
  places_ = setup.places;
  parts_ = 0;
  copiesToPacket_ = false;
  copyPacketCreated_ = false;
  copyPacketDamaged_ = false;
  copyPacketPath_.clear();
  active_ = true;
  return openOutput();
}

void PacketWriter::sendCopiesToPacket(const CopyPacketSetup& setup) {
  copiesToPacket_ = true;
  copySetup_ = setup;
}

WriterResult PacketWriter::openOutput() {
  // A name that is taken is never written over: the recovery of the packet has removed
  // what a stopped run left, so a file there belongs to someone else.
  output_ = platform::File::open(temporaryPath_, platform::OpenMode::kCreateNew);
  outputCreated_ = output_.isOpen();
  if (!outputCreated_) {
    std::string text = ftn::formatText("Kann Datei %s nicht erstellen!", temporaryPath_.c_str());
    console_.print(text);
    logMessage(log_, LogClass::kFileError, text);
    reportReason(output_.systemError());
    return WriterResult::kNotCreatable;
  }
  if (ftn::writePacketHeader(header_, output_) != ftn::WriteResult::kWritten) {
    logMessage(log_, LogClass::kFileError, "Fehler beim Schreiben des Headers aufgetreten! (0)");
    console_.print("\nSchreiben des PKT-Headers fehlgeschlagen");
    logMessage(log_, LogClass::kFileError, "Schreiben des PKT-Headers fehlgeschlagen");
    reportReason(output_.systemError());
    return WriterResult::kHeaderNotWritten;
  }
  return WriterResult::kOk;
}

void PacketWriter::reportReason(int systemError) {
  if (systemError == 0) return;
  const std::string reason = "Grund: " + ftn::errorText(systemError);
  console_.print("\n" + reason);
  logMessage(log_, LogClass::kFileError, reason);
}

bool PacketWriter::writeMessage(std::string_view packedMessage) {
  return output_.write(packedMessage);
}

bool PacketWriter::writeMessage(const ftn::PackedMessage& message, const ftn::MessageBody& body) {
  return ftn::writePackedMessage(message, body, output_) == ftn::WriteResult::kWritten;
}

void PacketWriter::reportNotWritten(const std::string& path, int systemError) {
  const std::string text = ftn::formatText(
      "Fehler beim Schreiben von %s! PKT bleibt unverändert."_cp.c_str(), path.c_str());
  console_.print("\n" + text);
  logMessage(log_, LogClass::kFileError, text);
  reportReason(systemError);
}

// The part's data is put on the disk before it waits for the commit: it later takes a new
// name, which, unlike the copy's rename over the packet, makes no file system write the
// data before the name.
WriterResult PacketWriter::split() {
  bool written = ftn::endPacket(output_) == ftn::WriteResult::kWritten && output_.syncData() &&
                 !output_.failed();
  written = output_.close() && written;
  std::string part = partPathFor(temporaryPath_, parts_ + 1);
  if (!written || !platform::renameNoReplace(temporaryPath_, part)) {
    reportNotWritten(temporaryPath_, output_.systemError());
    return WriterResult::kPartNotWritten;
  }
  parts_ += 1;
  return openOutput();
}

// Creates the packet of copies under its temporary name, held locked so that the recovery
// of another run leaves it alone, with a new header: from the user's copy origin address
// to the packet's destination, with the link's packet password and the packet's product
// data.
bool PacketWriter::openCopyPacket() {
  copyPacketPath_ = copyPacketPathFor(temporaryPath_, places_.newPacketDirectory);
  copyPacket_ = platform::File::open(copyPacketPath_, platform::OpenMode::kCreateNew);
  bool created = copyPacket_.isOpen();
  ftn::PacketHeader header = ftn::newPacketHeader(
      copySetup_.origin, ftn::packetDestinationAddress(header_), copySetup_.password,
      productDataText(header_), platform::localTime(platform::secondsSinceEpoch()));
  if (created && copyPacket_.lockExclusive() &&
      ftn::writePacketHeader(header, copyPacket_) == ftn::WriteResult::kWritten &&
      copyPacket_.flush()) {
    copyPacketSize_ = static_cast<std::int64_t>(ftn::kPacketHeaderSize);
    copyPacketCreated_ = true;
    return true;
  }
  copyPacket_.close();
  // Best effort: the failure is logged below, and a packet of copies left under its
  // temporary name is dropped by a later run's recovery.
  if (created) static_cast<void>(platform::removeFile(copyPacketPath_, kExact));
  std::string text = ftn::formatText("  Kann '%s' nicht erstellen.", copyPacketPath_.c_str());
  logMessage(log_, LogClass::kError, text);
  console_.print("\n" + text);
  return false;
}

bool PacketWriter::writeCopy(std::string_view packedMessage) {
  if (!active_) return false;
  if (!copiesToPacket_) return output_.write(packedMessage);
  if (copyPacketDamaged_) return false;
  if (!copyPacketCreated_ && !openCopyPacket()) return false;
  if (copyPacket_.write(packedMessage) && copyPacket_.flush()) {
    copyPacketSize_ += static_cast<std::int64_t>(packedMessage.size());
    return true;
  }
  // What reached the file of this message is cut off again. Where that fails, the part that
  // stays damages the packet of copies: it takes no more copies, and the commit keeps the
  // packet as it was.
  if (!copyPacket_.truncate(copyPacketSize_)) {
    copyPacketDamaged_ = true;
    const int error = platform::lastSystemError();
    logMessage(log_, LogClass::kFileError,
               ftn::formatText("Kann Datei %s nicht kürzen!"_cp.c_str(), copyPacketPath_.c_str()));
    logMessage(log_, LogClass::kFileError, ftn::causeLine(error));
  }
  logMessage(log_, LogClass::kFileError,
             ftn::formatText("Fehler beim Schreiben von %s!", copyPacketPath_.c_str()));
  return false;
}

void PacketWriter::endOutput() {
  // A failed write shows in the copy's error state, which the commit checks.
  static_cast<void>(ftn::endPacket(output_));
}

std::int64_t PacketWriter::outputSize() { return output_.tell(); }

CommitOutcome PacketWriter::commit(bool damaged, bool dropCopy, const Outbox& outputs) {
  CommitPlan plan;
  plan.inputPath = inputPath_;
  plan.temporaryPath = temporaryPath_;
  plan.parts = parts_;
  plan.damaged = damaged;
  plan.dropCopy = dropCopy;
  plan.outputs = outputs.steps();
  const bool copyPacket = copyPacketCreated_;
  if (copyPacket) plan.copyPacketPath = copyPacketPath_;
  // A copy that takes a new name (or waits while parts are published) is put on the disk
  // first, as the parts are.
  bool written = !output_.failed() && (!needsJournal(plan) || output_.syncData());
  written = output_.close() && written;
  if (!written) {
    reportNotWritten(temporaryPath_, output_.systemError());
    abort();
    return {};
  }
  if (copyPacket) {
    bool complete = !copyPacketDamaged_ &&
                    ftn::endPacket(copyPacket_) == ftn::WriteResult::kWritten &&
                    copyPacket_.syncData() && copyPacket_.isNamed(copyPacketPath_);
    if (!complete) {
      reportNotWritten(copyPacketPath_, copyPacket_.systemError());
      abort();
      return {};
    }
  }
  CommitOutcome outcome = commitPacket(plan, places_, log_);
  copyPacket_.close();
  if (outcome.state == CommitState::kNothingChanged) {
    abort();
  } else {
    active_ = false;
  }
  return outcome;
}

// Best effort throughout: nothing of these files was published, the packet stays as it was,
// and whatever stays under a temporary name is dropped by a later run's recovery.
void PacketWriter::abort() {
  if (!active_) return;
  output_.close();
  if (outputCreated_) static_cast<void>(platform::removeFile(temporaryPath_, kExact));
  outputCreated_ = false;
  for (int part = 1; part <= parts_; ++part) {
    static_cast<void>(platform::removeFile(partPathFor(temporaryPath_, part), kExact));
  }
  parts_ = 0;
  copyPacket_.close();
  if (copyPacketCreated_) static_cast<void>(platform::removeFile(copyPacketPath_, kExact));
  copyPacketCreated_ = false;
  active_ = false;
}

}  // namespace sievix
