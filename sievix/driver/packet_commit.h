// Putting a packet's filtered copy in its place so that no message is ever lost or doubled,
// whenever the run stops and however many runs work on the same directories.
//
// The copy is written under a temporary name beside the packet; parts split off on the way
// wait under numbered temporary names ("X.PKp.1", "X.PKp.2", …), and a separate packet for
// copied messages waits in the directory for new packets ("X.PKp.cpy"). The run holds the
// packet exclusively from the moment it opens it until its copy has taken its place, so no
// other run touches the packet or these files meanwhile. Nothing visible changes until
// everything is written. A copy that simply replaces its packet is renamed over it in one
// step. When more steps are needed, a small journal ("X.PKp.jnl") first records that the
// copy is complete, and the steps follow: the parts and the packet of copies take the next
// free packet names in their directories (eight hexadecimal digits, which tossers take:
// ftn::nextFreePacketName), a damaged input is set aside as *.BAD, and the copy is renamed
// over the packet (or removed with the packet when it ended up empty and KILLEMPTY is
// on). The journal is held locked while its steps are done: a run
// that finds a journal nobody holds finishes those steps; a run that finds temporary files
// without a journal drops them, because the packet beside them is still the untouched
// original; a journal that another run holds is left to that run.
//
// Every step can be repeated after any interruption. A rename that does not replace is
// made, on a file system without the atomic form, of a link and an unlink (see
// platform::renameNoReplace): a file found under its temporary name and under a published
// name (the same file) has been published, and only loses its temporary name.
//
// The copy replaces the packet by a rename over it, never by deleting the packet first:
// file systems such as ext4 then write the copy's data before the new name takes effect,
// so that not even a power cut leaves an empty packet behind.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sievix/services/outbox.h"

namespace sievix {

struct Log;

// The input path with its last character replaced: by '_' when it is 'p' or 'P',
// otherwise by 'p' ('0001ABCD.PKT' is written as '0001ABCD.PKp').
[[nodiscard]] std::string temporaryPathFor(std::string_view inputPath);
// The stage list of the outputs a packet produces while it is rewritten (outbox.h).
[[nodiscard]] std::string stageListPathFor(const std::string& temporaryPath);
// The temporary name of the n-th part split off the copy (n from 1).
[[nodiscard]] std::string partPathFor(const std::string& temporaryPath, int part);
// The temporary name of the packet of copies: in the directory for new packets, named
// after the copy, as an absolute path (a later run may be started in another directory).
[[nodiscard]] std::string copyPacketPathFor(const std::string& temporaryPath,
                                            std::string_view newPacketDirectory);

// Where a commit publishes, and where the recovery looks.
struct CommitPlaces {
  std::string directory;           // the packet directory: split parts become packets there
  std::string extension;           // the packet extension of the parts' names
  std::string newPacketDirectory;  // the packet of copies: PKTINDIR or the packet directory
  NameCounters* names = nullptr;   // the run's counters of new packets and stored messages;
                                   // none: local ones
};

struct CommitPlan {
  std::string inputPath;
  std::string temporaryPath;
  std::string copyPacketPath;       // the packet of copies, complete; empty when there is none
  int parts = 0;                    // parts waiting under temporary names
  bool damaged = false;             // the input is set aside as *.BAD
  bool dropCopy = false;            // the copy is empty and KILLEMPTY is on: no packet remains
  std::vector<OutputStep> outputs;  // what the packet produced besides its copy (outbox.h)
};

// The name for setting a packet aside: its extension (from the last '.' of the file name,
// the whole name when there is none) replaced by `extension` ("SEC", "BAD"); while that
// name exists, its last character runs through '0'-'9', 'A'-'[', the character before it
// rising by one after each '['. Empty when no free name is left.
[[nodiscard]] std::string setAsideName(std::string_view path, std::string_view extension);

// Sets the packet aside under setAsideName. When the packet already has one of those
// names besides its own (a set-aside that was cut in half), it only loses its own name.
// Returns the name it has now; empty when no free name was left or it could not be
// renamed (then it keeps its name).
std::string setAside(const std::string& path, std::string_view extension);

enum class CommitState {
  kDone,            // the copy took the packet's place; or, for a damaged packet that could
                    // not be set aside, everything was dropped and the packet stays as it was
  kNothingChanged,  // the journal could not be written, or the copy could not take the
                    // packet's place: the caller drops the copy, the packet stays as it was
  kUnfinished,      // a step after the journal failed: the journal stays, and a later run
                    // finishes the steps; the caller must drop nothing
};

struct CommitOutcome {
  CommitState state = CommitState::kNothingChanged;
  std::string setAsideAs;  // the name a damaged packet took; empty when none
};

// Whether the plan takes several steps, which need the journal: replacing the packet by its
// copy alone is one rename, which cannot be cut in half.
[[nodiscard]] bool needsJournal(const CommitPlan& plan);

// Makes the filtered copy final, as described above, and logs what fails. The caller
// still holds the packet open exclusively, and the packet of copies open; it closes them
// afterwards.
CommitOutcome commitPacket(const CommitPlan& plan, const CommitPlaces& places, Log& log);

enum class Recovery {
  kClean,           // nothing was left, or a stale copy was dropped: the packet is the original
  kFinishedCommit,  // an earlier run's final steps were finished: the packet was replaced
  kBusy,            // another run is finishing the packet's final steps: leave it
};

// Drops what a run that stopped early left of the packet's copy: the temporary file and
// parts, and the packet of copies when no run holds it, when no complete journal says the
// copy was finished. A complete journal is finished instead. Call it only while holding the
// packet open exclusively, so that the copy of another run still at work is never touched.
[[nodiscard]] Recovery recoverPacket(std::string_view inputPath, const CommitPlaces& places,
                                     Log& log);

// Removes the temporary copy, its waiting parts and its journal (the packet stays as it
// was). The packet of copies is the caller's.
void discardCopy(const std::string& temporaryPath);

// Finishes every complete journal in the directory that no run holds (for packets whose
// run stopped in the middle of the final steps).
void recoverDirectory(const CommitPlaces& places, Log& log);

}  // namespace sievix
