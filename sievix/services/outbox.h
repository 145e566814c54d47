// What one unit of work produces — a packet being filtered, or a request found in a
// netmail folder — held back and published with the unit's commit, exactly once.
//
// While the unit runs, every output is written whole under a temporary name beside its
// place (its data on the disk), and the temporary name is noted in the unit's stage list
// before the file is created. Nothing is visible under a name that others read. The commit
// writes the outputs' steps into the unit's journal (beside the packet's, or the request
// journal in the home) and then does them; a run that finds a complete journal does the
// steps that are left, every one of which can be repeated after any interruption (a step
// whose temporary file is gone is done). A run stopped before its journal was complete
// leaves only temporary files, which the next run removes by the stage list; the unit is
// then done again from the start, and produces its outputs again, once.
//
// Outputs and their steps:
//   numbered  a new stored message or packet: the temporary file takes the next free name
//             of its kind in its directory, never replacing a file;
//   replace   a file replaced whole (a filter file, a text store, an Einmal list, REMEMBER);
//   create    a new file under its own name (a stored text);
//   move      a file moved (MoveFile): its copy takes the target's name (the next free
//             variant when the name was taken meanwhile), then the source goes;
//   remove    a file removed (a deleted stored text, a served request);
//   append    bytes appended to a shared file (import records, BINSTATS records): under the
//             file's lock the temporary file first takes a name with the file's length
//             ("….<offset>"), then the bytes are appended and that name goes. A run that
//             finds such a name completes what stands behind the offset, or appends the
//             bytes whole when the file has changed there meanwhile (read and emptied by
//             the program it is for); bytes of other programs are never taken or cut;
//   mark      a served request marked received (its header's attribute; its to-name is
//             written back without the blanks in front that the robot check took off).
// A later output for the same file replaces an earlier one of the unit, so that each file
// has one final state and every step can be repeated.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/file_names.h"
#include "common/published_file.h"

namespace sievix {

struct Log;

enum class OutputKind : char {
  kNumbered = 'N',
  kReplace = 'R',
  kCreate = 'C',
  kMove = 'V',
  kRemove = 'D',
  kAppend = 'A',
  kMark = 'M',
};

struct OutputStep {
  OutputKind kind = OutputKind::kReplace;
  std::string target;         // the file; for kNumbered the directory (with its separator)
  std::string temporaryPath;  // the staged bytes; empty for kRemove and kMark
  std::string extension;      // kNumbered: "MSG" or "PKT"
  std::string source;         // kMove: the file moved
};

// How new files are named: the run's counters of stored messages and packets, and the
// letter case of stored messages (MSG_NAMEN).
struct NameCounters {
  std::uint32_t storedMessages = 0;  // of the folder named last; starts again in another
  std::string messageFolder;
  std::uint32_t packets = 0;
  ftn::MessageNameCase messageCase = ftn::MessageNameCase::kAsFolder;
};

// The next free name for a new stored message ("MSG") or packet in the directory, by the
// counters; empty when none is left.
[[nodiscard]] std::string nextFreeName(const std::string& directory, std::string_view extension,
                                       NameCounters& counters);

class Outbox {
 public:
  Outbox() = default;
  Outbox(const Outbox&) = delete;
  Outbox& operator=(const Outbox&) = delete;
  // What was neither committed nor kept goes.
  ~Outbox() { discard(); }

  // Starts a unit whose stage list is `stageListPath`.
  void begin(std::string stageListPath);
  [[nodiscard]] bool active() const { return !stageListPath_.empty(); }

  // A temporary file for an output beside `target` (a file, or for kNumbered a directory),
  // created empty and noted in the stage list: its path, or nothing when it cannot be
  // created (`result` tells why).
  [[nodiscard]] std::optional<std::string> reserve(std::string_view besides,
                                                   ftn::PublishResult& result);

  // The outputs, their bytes written into a reserved (or a new) temporary file and put on
  // the disk. Each returns the result; a failed one leaves nothing staged.
  [[nodiscard]] ftn::PublishResult numbered(const std::string& temporaryPath,
                                            const std::string& directory,
                                            std::string_view extension, std::string_view bytes);
  [[nodiscard]] ftn::PublishResult replace(const std::string& target, std::string_view bytes);
  [[nodiscard]] ftn::PublishResult create(const std::string& target, std::string_view bytes);
  [[nodiscard]] ftn::PublishResult move(const std::string& source, const std::string& target);
  [[nodiscard]] ftn::PublishResult append(const std::string& target, std::string_view bytes);
  void remove(const std::string& target);
  void markReceived(const std::string& target);

  // What a read of `path` sees of this unit's outputs: the staged bytes (true), that it is
  // removed (true, empty `bytes`, `removed` set), or nothing staged for it (false).
  [[nodiscard]] bool staged(const std::string& path, std::string& bytes, bool& removed) const;

  [[nodiscard]] const std::vector<OutputStep>& steps() const { return steps_; }
  [[nodiscard]] bool empty() const { return steps_.empty(); }
  [[nodiscard]] const std::string& stageListPath() const { return stageListPath_; }

  // The commit has written the steps into a complete journal: the temporary files now
  // belong to it (and the stage list goes once the steps are done).
  void handOver();
  // Drops every temporary file and the stage list; the unit produced nothing.
  void discard();

 private:
  [[nodiscard]] ftn::PublishResult stage(OutputStep step, std::string_view bytes);
  void forget(const std::string& target);  // an earlier output for the same file
  [[nodiscard]] std::string temporaryBeside(std::string_view path);

  std::string stageListPath_;
  std::vector<OutputStep> steps_;
  std::vector<std::string> reserved_;  // temporary files made for this unit
  long serial_ = 0;
};

// The steps as journal lines ("out" and tab-separated fields, one line each), and back.
[[nodiscard]] std::string encodeOutputSteps(const std::vector<OutputStep>& steps);
[[nodiscard]] std::optional<OutputStep> decodeOutputStep(std::string_view line);

// Does the steps in order; each is skipped when it was done before. False when one failed
// (logged with the file and the reason); the journal then stays for a later run, which does
// the rest.
[[nodiscard]] bool finishOutputs(const std::vector<OutputStep>& steps, NameCounters& counters,
                                 Log& log);

// The directories the steps changed (to be synced before the unit's last step).
[[nodiscard]] std::vector<std::string> changedDirectories(const std::vector<OutputStep>& steps);

// Removes the temporary files a stage list names, and the list: what a unit stopped before
// its commit left. Temporary files of a complete journal are its steps' and stay: pass
// them in `keep`.
void removeStaged(const std::string& stageListPath, const std::vector<OutputStep>& keep = {});

// removeStaged for a stage list whose unit no journal finishes, when the run that wrote it
// is gone (its unit can no longer be committed): true when it was removed. A list of a run
// that still works is left alone.
[[nodiscard]] bool removeAbandonedStage(const std::string& stageListPath);

}  // namespace sievix
