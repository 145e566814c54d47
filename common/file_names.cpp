#include "common/file_names.h"

#include <algorithm>
#include <optional>
#include <set>
#include <vector>

#include "common/text.h"
#include "platform/platform.h"

namespace ftn {

namespace {

constexpr std::size_t kPacketNameDigits = 8;
constexpr std::uint32_t kLastNumber = 0xFFFFFFFFu;
// Longer numbers than this are no names this module gives, and are not read as numbers.
constexpr std::size_t kMaxMessageNameDigits = 9;
constexpr std::string_view kMessageExtension = "msg";

// The part of a file name before its first '.'.
std::string_view stemOf(std::string_view name) { return name.substr(0, name.find('.')); }

int hexDigitValue(char character) {
  if (character >= '0' && character <= '9') return character - '0';
  if (character >= 'a' && character <= 'f') return character - 'a' + 10;
  if (character >= 'A' && character <= 'F') return character - 'A' + 10;
  return -1;
}

// The number of a name whose stem is eight hexadecimal digits; nothing for other names.
std::optional<std::uint32_t> packetNumber(std::string_view name) {
  std::string_view stem = stemOf(name);
  if (stem.size() != kPacketNameDigits) return std::nullopt;
  std::uint32_t number = 0;
  for (char character : stem) {
    int digit = hexDigitValue(character);
    if (digit < 0) return std::nullopt;
    number = number * 16 + static_cast<std::uint32_t>(digit);
  }
  return number;
}

// The number of a name whose stem is one to nine decimal digits; nothing for other names.
std::optional<std::uint32_t> messageNumber(std::string_view name) {
  std::string_view stem = stemOf(name);
  if (stem.empty() || stem.size() > kMaxMessageNameDigits) return std::nullopt;
  std::uint32_t number = 0;
  for (char character : stem) {
    if (character < '0' || character > '9') return std::nullopt;
    number = number * 10 + static_cast<std::uint32_t>(character - '0');
  }
  return number;
}

bool hasLowerCase(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}
bool hasUpperCase(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

std::string foldedName(std::string name) {
  upperAscii(name);
  return name;
}

// The files of the directory that match the mask: their names folded to upper case (for a
// check that ignores the letter case) and the highest number among them.
struct NumberedFiles {
  std::set<std::string> foldedNames;
  std::uint32_t highest = 0;
  std::string highestName;  // as it is written; empty when no name holds a number
};

template <typename NumberOf>
NumberedFiles listNumbered(const std::string& directory, const std::string& mask,
                           NumberOf numberOf) {
  NumberedFiles files;
  for (const std::string& name : platform::listFiles(directory, mask)) {
    files.foldedNames.insert(foldedName(name));
    std::optional<std::uint32_t> number = numberOf(name);
    if (number && (files.highestName.empty() || *number > files.highest)) {
      files.highest = *number;
      files.highestName = name;
    }
  }
  return files;
}

// The first number above `start` whose name is not taken, wrapping round to `lowest` after
// the last number (a directory may hold a name like FFFFFFFF.PKT); nothing when none is
// free.
template <typename NameOf>
std::optional<std::uint32_t> firstFreeNumber(std::uint32_t start, std::uint32_t lowest,
                                             const NumberedFiles& files, NameOf nameOf) {
  std::uint32_t number = start;
  for (std::size_t tried = 0; tried <= files.foldedNames.size(); ++tried) {
    number = number == kLastNumber ? lowest : number + 1;
    if (files.foldedNames.count(foldedName(nameOf(number))) == 0) return number;
  }
  return std::nullopt;
}

}  // namespace

std::string nextFreePacketName(std::string_view directory, std::string_view extension,
                               std::uint32_t& counter) {
  const std::string folder = withTrailingSeparator(std::string(directory));
  const std::string dotExtension = "." + std::string(extension);
  const bool lower = hasLowerCase(extension) && !hasUpperCase(extension);
  auto nameOf = [&](std::uint32_t number) {
    return formatText(lower ? "%08x" : "%08X", static_cast<unsigned>(number)) + dotExtension;
  };
  NumberedFiles files = listNumbered(folder, "*" + dotExtension, packetNumber);
  std::optional<std::uint32_t> number =
      firstFreeNumber(std::max(counter, files.highest), 1, files, nameOf);
  if (!number) return {};
  counter = *number;
  return folder + nameOf(*number);
}

std::string nextFreeMessageName(std::string_view directory, std::uint32_t& counter,
                                MessageNameCase nameCase) {
  const std::string folder = withTrailingSeparator(std::string(directory));
  NumberedFiles files = listNumbered(folder, "*." + std::string(kMessageExtension), messageNumber);
  bool upper = nameCase == MessageNameCase::kUpper;
  if (nameCase == MessageNameCase::kAsFolder && !files.highestName.empty()) {
    std::string_view extension =
        std::string_view(files.highestName).substr(stemOf(files.highestName).size());
    upper = !hasLowerCase(extension);
  }
  std::string extension(kMessageExtension);
  if (upper) upperAscii(extension);
  auto nameOf = [&](std::uint32_t number) { return std::to_string(number) + "." + extension; };
  std::uint32_t start = std::max({counter, files.highest, kFirstMessageNumber - 1});
  std::optional<std::uint32_t> number = firstFreeNumber(start, kFirstMessageNumber, files, nameOf);
  if (!number) return {};
  counter = *number;
  return folder + nameOf(*number);
}

}  // namespace ftn
