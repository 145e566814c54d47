// Compiling nodelists into the nodelist index: the lines of the nodelists and the index
// file itself. Which file a NODELIST name chooses is common/nodelist_sources.h's rule.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/nodelist_index.h"
#include "common/text_io.h"
#include "platform/platform.h"

namespace knotix {

// What one run has compiled so far. The zone and net tables grow in memory; the node
// records go straight to the record file, so memory holds only the tables.
struct CompileState {
  explicit CompileState(platform::File& recordFile) : records(recordFile) {}

  platform::File& records;
  std::vector<ftn::ZoneEntry> zones;
  std::vector<ftn::NetEntry> nets;
  std::uint32_t nodeOffset = 0;  // bytes written to the record file so far
  long lineCount = 0;            // nodelist lines compiled, over all nodelists of the run
  bool writeFailed = false;      // a record could not be written
};

// One nodelist line (not a ';' comment): counts it and, by its first field (the keyword,
// ASCII case ignored), adds its entries and record. The second field is the number, read
// as "%hu"; a number field that holds no number counts as 0. Zone appends a zone entry and
// its own net, Region and Host a net, each with the coordinator's record (node 0); Hub,
// Pvt, Hold, Down and an empty keyword write the node's record with its flags; other
// keywords (Boss, Point, ...) add nothing but the count.
void compileLine(std::string_view line, CompileState& state);

// Every line of a nodelist, read in pieces of at most 159 characters. ';' lines are
// passed over. The remainder of a longer line is flag text, not a node line: it is
// neither counted nor compiled, so that it can never put a node into the index.
void compileNodelist(ftn::TextReader& reader, CompileState& state);

// Writes the index for the compiled tables to the freshly created `index`: placeholders for
// the two offsets, Z and the zone entries, N and the net entries, then the records copied
// from `records` (open for reading, at its start) in blocks of 4096 bytes; finally the net
// table offset and the node base are patched in at the start. False when any read, write
// or seek fails; the index is then incomplete and must not be used.
[[nodiscard]] bool writeIndex(platform::File& index, const CompileState& state,
                              platform::File& records);

}  // namespace knotix
