// Putting a packet's filtered copy in its place so that no message is ever lost or doubled,
// whenever the run stops.
//
// The copy is written under a temporary name beside the packet; parts split off on the way
// wait under numbered temporary names ("X.PKp.1", "X.PKp.2", …). Nothing visible changes
// until everything is written. A copy that simply replaces its packet is renamed over it
// in one step. When more steps are needed, a small journal ("X.PKp.jnl") first records that
// the copy is complete, and the steps follow: the parts become numbered packets, a damaged
// input is set aside as *.BAD, and the copy is renamed over the packet (or removed with the
// packet when it ended up empty and KILLEMPTY is on). A run that finds a journal finishes
// those steps; a run that finds temporary files without a journal drops them, because the
// packet beside them is still the untouched original.
//
// The copy replaces the packet by a rename over it, never by deleting the packet first:
// file systems such as ext4 then write the copy's data before the new name takes effect,
// so that not even a power cut leaves an empty packet behind.
#pragma once

#include <string>
#include <string_view>

namespace sievix {

struct Log;

// The input path with its last character replaced: by '_' when it is 'p' or 'P',
// otherwise by 'p' ('0001ABCD.PKT' is written as '0001ABCD.PKp').
[[nodiscard]] std::string temporaryPathFor(std::string_view inputPath);
// The temporary name of the n-th part split off the copy (n from 1).
[[nodiscard]] std::string partPathFor(const std::string& temporaryPath, int part);

struct CommitPlan {
  std::string inputPath;
  std::string temporaryPath;
  std::string directory;  // where split parts become numbered packets
  std::string extension;  // the packet extension of the numbered parts
  int parts = 0;          // parts waiting under temporary names
  bool damaged = false;   // the input is set aside as *.BAD
  bool dropCopy = false;  // the copy is empty and KILLEMPTY is on: no packet remains
};

// The name for setting a packet aside: its extension (from the last '.' of the file name,
// the whole name when there is none) replaced by `extension` ("SEC", "BAD"); while that
// name exists, its last character runs through '0'-'9', 'A'-'[', the character before it
// rising by one after each '['. Empty when no free name is left.
[[nodiscard]] std::string setAsideName(std::string_view path, std::string_view extension);

// Makes the filtered copy final, as described above. False when the journal could not be
// written: then nothing was changed and the temporary files are gone again.
bool commitPacket(const CommitPlan& plan, Log& log);

enum class Recovery {
  kClean,           // nothing was left, or a stale copy was dropped: the packet is the original
  kFinishedCommit,  // an earlier run's final steps were finished: the packet was replaced
};

// Drops what a run that stopped early left of the packet's copy: the temporary file and
// parts, when no complete journal says the copy was finished. A complete journal is
// finished instead. Call it only while holding the packet open exclusively, so that the
// copy of another run still at work is never touched.
[[nodiscard]] Recovery recoverPacket(std::string_view inputPath, std::string_view directory,
                                     std::string_view extension, Log& log);

// Removes the temporary copy and its waiting parts (the packet stays as it was).
void discardCopy(const std::string& temporaryPath);

// Finishes every complete journal found in the directory (for packets whose run stopped in
// the middle of the final steps).
void recoverDirectory(std::string_view directory, std::string_view extension, Log& log);

}  // namespace sievix
