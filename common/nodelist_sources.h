// The nodelists a nodelist index was compiled from: which file a NODELIST name chooses, the
// source list that Knotix writes beside the index, and whether an index is still current
// against its nodelists. Knotix and Sievix apply the same rules, so that Sievix can tell an
// index that no longer stands for the nodelists from one that does.
//
// The source list is a text file beside the index, named like it with the extension "lst"
// (knotix.dat: knotix.lst). Lines end with CR LF; a line beginning with ';' is a comment.
// Every other line stands for one NODELIST value, in the order of the configuration, with
// four fields separated by tabs:
//   the NODELIST name as an absolute path, wildcards as configured
//   the file compiled for it, as an absolute path
//   its size in bytes
//   when its data last changed, in nanoseconds since 1 January 1970 UTC
// The index format itself carries none of this: the lookup reads that layout as it is.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/nodelist_index.h"

namespace ftn {

// ---- The file behind a NODELIST name ----------------------------------------------------

// The file a NODELIST value names. The directory part (up to the last '\' or '/') is kept;
// of the files in it that match the rest, those whose extension (after the last '.'), read
// as a decimal number from its leading digits, is not 0 are candidates, and so are files
// without any '.'. The newest candidate (latest time of change; of equally new ones the
// last in byte order) is taken: a new nodelist that arrives beside last week's is the one
// compiled, also when its day number starts the year again (NODELIST.003 after
// NODELIST.360). When there is no candidate, only files whose extensions are no day numbers
// (NODELIST.TXT, archives such as NODELIST.Z22) or nothing at all, the name is used as it
// stands: a plain name still opens its file, a wildcard then fails to open and is reported,
// instead of compiling a file that may not be a nodelist at all.
[[nodiscard]] std::string resolveNodelistName(std::string_view name);

// ---- The source list -------------------------------------------------------------------

// One NODELIST value of the run that compiled the index.
struct NodelistSource {
  std::string name;           // the configured name, absolute
  std::string file;           // the file compiled for it, absolute
  std::int64_t size = 0;      // bytes
  std::int64_t modified = 0;  // nanoseconds since the epoch
  friend bool operator==(const NodelistSource&, const NodelistSource&) = default;
};

// The source list's path for an index: the index's name with its extension (the text
// behind the last '.' of the file name) replaced by "lst", or with ".lst" appended when the
// name has none. The same as the index's own path when the index's extension is "lst" (in
// any case); such an index can have no source list.
[[nodiscard]] std::string sourceListPath(std::string_view indexPath);

// How the nodelist `name` stands now with `file`, the file it chose (resolveNodelistName):
// both as absolute paths, with the file's size and time of change. False when the file
// cannot be looked at (missing, a directory).
[[nodiscard]] bool describeNodelistSource(std::string_view name, std::string_view file,
                                          NodelistSource& source);

// The text of a source list with these lines.
[[nodiscard]] std::string encodeSourceList(std::span<const NodelistSource> sources);

enum class SourceListParse { kParsed, kDamaged };

// Reads the text of a source list. kDamaged, with `errorLine` (from 1) naming the first line
// that is neither a comment, empty nor four fields with two numbers; `sources` then holds
// the lines before it.
[[nodiscard]] SourceListParse parseSourceList(std::string_view text,
                                              std::vector<NodelistSource>& sources,
                                              std::size_t& errorLine);

// ---- Whether an index is current ---------------------------------------------------------

enum class IndexState {
  kCurrent,     // loaded, and every listed nodelist is as it was compiled (or no list)
  kMissing,     // no file of the index's name
  kUnreadable,  // it (or its source list) exists but cannot be read
  kDamaged,     // it (or its source list) does not hold together
  kNoMemory,    // its tables cannot be held
  kOutOfDate,   // a listed nodelist changed, is gone, or its name now chooses another file
};

struct IndexStatus {
  IndexState state = IndexState::kMissing;
  std::string reason;  // CP437, short ("NODELIST.123 wurde geändert"); empty when current
};

// Loads the index at `indexPath` into `cache` and compares its source list with the
// nodelists as they are now. The source list is read before the index is loaded: Knotix
// gives the index its name before the list, so a list read first never belongs to an index
// older than the one loaded. An index without a source list (written by an older Knotix)
// is current when it loads. Unless the state is kCurrent, the cache is left unloaded.
[[nodiscard]] IndexStatus checkNodelistIndex(std::string_view indexPath, NodelistCache& cache);

}  // namespace ftn
