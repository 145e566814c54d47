/*
 * Tells whether a compiled nodelist index still matches the nodelists on disk, by means of a text
 * list of paths, sizes and times of change. On the writing side a name is resolved to a file,
 * described with its stamp and encoded as one line of text, which the caller stores. On the
 * checking side that text is read and parsed, and each name is resolved and stamped again to be
 * compared with its line. Both sides go through the same stamp and absolute path functions, so an
 * unchanged file gives equal values. No state is kept between calls.
 */
#include "common/nodelist_sources.h"

#include <array>
#include <limits>
#include <optional>
#include <utility>

#include "common/cp437.h"
#include "common/error_text.h"
#include "common/text.h"
#include "platform/platform.h"

namespace ftn {

using namespace literals;

// ---- The file behind a NODELIST name ----------------------------------------------------

namespace {

// A file that may be a nodelist: no '.' at all, or an extension that reads as a day number.
bool dayNumbered(std::string_view fileName) {
  const std::size_t dot = fileName.rfind('.');
  return dot == std::string_view::npos || readInteger(fileName.substr(dot + 1)) != 0;
}

}  // namespace

std::string resolveNodelistName(std::string_view name) {
  const std::size_t directoryLength = fileNameStart(name);
  const std::string directory(name.substr(0, directoryLength));
  std::string newest;
  std::int64_t newestTime = 0;
  for (const std::string& match : platform::listFiles(directory, name.substr(directoryLength))) {
    if (!dayNumbered(match)) continue;
    // A file whose time cannot be read ranks below the others, but it can still be chosen when it
    // is the only candidate.
    const std::int64_t time = platform::fileModificationTime(directory + match)
                                  .value_or(std::numeric_limits<std::int64_t>::min());
    // The empty check lets the first candidate in whatever its time, even one before 1970, so the
    // starting value of newestTime never decides. With >= a later match of equal time replaces the
    // earlier one, which makes the order of the listing the tie-break.
    if (newest.empty() || time >= newestTime) {
      newest = match;
      newestTime = time;
    }
  }
  return newest.empty() ? std::string(name) : directory + newest;
}

// ---- The source list -------------------------------------------------------------------

namespace {

constexpr std::string_view kListExtension = "lst";
constexpr char kFieldSeparator = '\t';
constexpr std::size_t kFieldCount = 4;

const auto& kListHeading =
    "; Nodelisten des Index, von Knotix geschrieben: NODELIST-Name, Datei, Bytes, "
    "Änderungszeit (ns seit 1970)"_cp;

// A whole decimal number that fits 64 bits, optionally negative; nothing for any other text.
std::optional<std::int64_t> wholeNumber(std::string_view text) {
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const int digit = c - '0';
    // Tests before multiplying, because signed overflow is undefined. With 922337203685477580
    // gathered so far, a digit 7 gives a limit of the same value and passes, reaching exactly
    // kMax; a digit 8 gives a limit ending in 579 and is refused. As the magnitude never exceeds
    // kMax, the negation at the end cannot overflow either.
    if (value > (kMax - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return negative ? -value : value;
}

// The size and time of change of an existing plain file; false when it cannot be looked at.
bool stampOf(std::string_view file, std::int64_t& size, std::int64_t& modified) {
  if (!platform::fileExists(file)) return false;
  size = platform::fileSize(file);
  const std::optional<std::int64_t> time = platform::fileModificationTime(file);
  // `size` may already hold a failed result here, so callers use the two outputs only after true.
  if (size < 0 || !time) return false;
  modified = *time;
  return true;
}

// One line of four fields; false when it is not one.
bool parseSourceLine(std::string_view line, NodelistSource& source) {
  std::array<std::string_view, kFieldCount> fields;
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    const std::size_t end = line.find(kFieldSeparator);
    // A tab must follow each of the first three fields and none may follow the fourth. "/a, /b, 1"
    // runs out of tabs at i = 2 and fails; a fifth field shows as a tab found at i = 3 and fails
    // too.
    if ((end == std::string_view::npos) != (i + 1 == kFieldCount)) return false;
    fields[i] = line.substr(0, end);
    if (end != std::string_view::npos) line.remove_prefix(end + 1);
  }
  const std::optional<std::int64_t> size = wholeNumber(fields[2]);
  const std::optional<std::int64_t> modified = wholeNumber(fields[3]);
  // The time may be negative, for a change before 1970, but a size may not. `source` is assigned
  // only after this test, so a bad line leaves it as it was.
  if (fields[0].empty() || fields[1].empty() || !size || *size < 0 || !modified) return false;
  source = {std::string(fields[0]), std::string(fields[1]), *size, *modified};
  return true;
}

}  // namespace

std::string sourceListPath(std::string_view indexPath) {
  const std::string_view name = indexPath.substr(fileNameStart(indexPath));
  const std::size_t dot = name.rfind('.');
  // The dot was sought in the file name alone, so "dir.d/index" keeps its directory intact and
  // counts as having no extension. For "a.b.c" the name has 5 characters with the last dot at 3,
  // so 5 - (5 - 3) = 3 characters remain: "a.b".
  const std::size_t stemLength =
      indexPath.size() - (dot == std::string_view::npos ? 0 : name.size() - dot);
  return std::string(indexPath.substr(0, stemLength)) + "." + std::string(kListExtension);
}

bool describeNodelistSource(std::string_view name, std::string_view file, NodelistSource& source) {
  std::int64_t size = 0;
  std::int64_t modified = 0;
  if (!stampOf(file, size, modified)) return false;
  // compareSources later compares `file` as text with a freshly resolved path, so both must be
  // made absolute in the same way.
  source = {platform::absolutePath(name), platform::absolutePath(file), size, modified};
  return true;
}

std::string encodeSourceList(std::span<const NodelistSource> sources) {
  std::string text(kListHeading.view());
  text += "\r\n";
  for (const NodelistSource& source : sources) {
    text += source.name + kFieldSeparator + source.file + kFieldSeparator +
            std::to_string(source.size) + kFieldSeparator + std::to_string(source.modified) +
            "\r\n";
  }
  return text;
}

SourceListParse parseSourceList(std::string_view text, std::vector<NodelistSource>& sources,
                                std::size_t& errorLine) {
  sources.clear();
  errorLine = 0;
  // Counts comments and empty lines too, so that errorLine is the line number an editor shows.
  for (std::size_t number = 1; !text.empty(); ++number) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == ';') continue;
    NodelistSource source;
    if (!parseSourceLine(line, source)) {
      errorLine = number;
      return SourceListParse::kDamaged;
    }
    sources.push_back(std::move(source));
  }
  return SourceListParse::kParsed;
}

// ---- Whether an index is current ---------------------------------------------------------

namespace {

// The name of the file without its directory, for short reasons.
std::string shortName(std::string_view path) {
  return std::string(path.substr(fileNameStart(path)));
}

enum class ListRead { kRead, kNone, kUnreadable };

ListRead readSourceList(const std::string& path, std::string& text) {
  if (!platform::fileExists(path)) {
    // A directory in the list's place is an error, not a missing list; as kNone it would let the
    // index pass as current without a comparison.
    return platform::directoryExists(path) ? ListRead::kUnreadable : ListRead::kNone;
  }
  platform::File file = platform::File::open(path, platform::OpenMode::kRead);
  if (!file.isOpen()) return ListRead::kUnreadable;
  std::array<char, 4096> block{};
  // A block that is not filled ends the loop. A file of exactly 4096 bytes takes a second read
  // that returns 0. A read error also gives a short count, which is why failed() is asked
  // afterwards.
  for (std::size_t count = block.size(); count == block.size();) {
    count = file.read(block.data(), block.size());
    text.append(block.data(), count);
  }
  return file.failed() ? ListRead::kUnreadable : ListRead::kRead;
}

IndexStatus loadIndex(std::string_view indexPath, NodelistCache& cache) {
  if (!platform::fileExists(indexPath)) {
    if (platform::directoryExists(indexPath)) {
      return {IndexState::kUnreadable, "ist ein Verzeichnis"};
    }
    return {IndexState::kMissing, "nicht gefunden"};
  }
  platform::File file = platform::File::open(indexPath, platform::OpenMode::kRead);
  if (!file.isOpen()) {
    return {IndexState::kUnreadable, "nicht lesbar (" + errorText(file.systemError()) + ")"};
  }
  switch (loadNodelistIndex(cache, std::move(file))) {
    case IndexLoad::kLoaded:
      // Means only that the index loaded; the caller still has to compare the source list.
      return {IndexState::kCurrent, {}};
    case IndexLoad::kNotOpenable:
      return {IndexState::kUnreadable, "nicht lesbar"};
    case IndexLoad::kNoMemory:
      return {IndexState::kNoMemory, "zu wenig Speicher"};
    case IndexLoad::kDamaged:
      break;
  }
  return {IndexState::kDamaged, std::string("beschädigt"_cp.view())};
}

// The first listed nodelist that is no longer what was compiled; current when none.
IndexStatus compareSources(const std::vector<NodelistSource>& sources) {
  for (const NodelistSource& listed : sources) {
    const std::string chosen = platform::absolutePath(resolveNodelistName(listed.name));
    std::int64_t size = 0;
    std::int64_t modified = 0;
    // When nothing matches a wildcard any more, resolveNodelistName returns the wildcard itself,
    // which cannot be stamped. The reason therefore names the file from the list rather than
    // `chosen`.
    if (!stampOf(chosen, size, modified)) {
      return {IndexState::kOutOfDate, formatText("%s fehlt", shortName(listed.file).c_str())};
    }
    if (chosen != listed.file) {
      return {IndexState::kOutOfDate,
              formatText("%s wählt jetzt %s statt %s"_cp.c_str(), shortName(listed.name).c_str(),
                         shortName(chosen).c_str(), shortName(listed.file).c_str())};
    }
    // Any difference counts, also an earlier time, so restoring an older copy of the nodelist
    // makes the index out of date.
    if (size != listed.size || modified != listed.modified) {
      return {IndexState::kOutOfDate,
              formatText("%s wurde geändert"_cp.c_str(), shortName(listed.file).c_str())};
    }
  }
  return {IndexState::kCurrent, {}};
}

}  // namespace

IndexStatus checkNodelistIndex(std::string_view indexPath, NodelistCache& cache) {
  cache = NodelistCache{};
  const std::string listPath = sourceListPath(indexPath);
  // An index named *.lst has no list: the list's name would be its own.
  const bool mayHaveList = !equalsNoCase(listPath, indexPath);
  std::string text;
  // Must stay ahead of loadIndex. If both files were replaced between the two steps in the other
  // order, the old index would be held against the new list and could pass as current.
  const ListRead listRead = mayHaveList ? readSourceList(listPath, text) : ListRead::kNone;
  IndexStatus status = loadIndex(indexPath, cache);
  // The list is considered only once the index has loaded, so a fault of the index itself is the
  // one reported when both are bad.
  if (status.state == IndexState::kCurrent && listRead == ListRead::kUnreadable) {
    status = {IndexState::kUnreadable,
              formatText("Liste %s nicht lesbar", shortName(listPath).c_str())};
  }
  if (status.state == IndexState::kCurrent && listRead == ListRead::kRead) {
    std::vector<NodelistSource> sources;
    std::size_t errorLine = 0;
    if (parseSourceList(text, sources, errorLine) == SourceListParse::kDamaged) {
      status = {IndexState::kDamaged, formatText("Liste %s beschädigt (Zeile %zu)"_cp.c_str(),
                                                 shortName(listPath).c_str(), errorLine)};
    } else {
      status = compareSources(sources);
    }
  }
  // The index may have loaded well and failed only on its list, so the tables are dropped here to
  // keep callers from looking up nodes in them.
  if (status.state != IndexState::kCurrent) cache = NodelistCache{};
  return status;
}

}  // namespace ftn
