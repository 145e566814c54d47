#include "common/file_names.h"

#include <climits>

#include "common/text.h"
#include "platform/platform.h"

namespace ftn {

namespace {

// Only this many characters of an existing name are read as its number.
constexpr std::size_t kNumberedNameDigits = 4;

std::string numberedName(const std::string& directory, int number, std::string_view extension) {
  return formatText("%s%i.%.*s", directory.c_str(), number, static_cast<int>(extension.size()),
                    extension.data());
}

// The highest number among the existing "*.<extension>" files: the characters before the
// first '.', at most four, read as a decimal number. 0 when there is none.
int highestExistingNumber(const std::string& directory, std::string_view extension) {
  std::string mask = "*.";
  mask += extension;
  long highest = 0;
  for (const std::string& name : platform::listFiles(directory, mask)) {
    std::string_view stem = std::string_view(name).substr(0, name.find('.'));
    long number = readInteger(cut(stem, kNumberedNameDigits));
    if (number > highest) highest = number;
  }
  return static_cast<int>(highest);
}

}  // namespace

std::string nextFreeFileName(std::string_view directory, std::string_view extension, int& counter) {
  const std::string folder = ensureBackslash(std::string(directory));
  if (counter > 0 && counter < INT_MAX) {
    ++counter;
    std::string name = numberedName(folder, counter, extension);
    if (!platform::fileExists(name)) return name;
  }
  counter = highestExistingNumber(folder, extension);
  // Four characters cannot tell 12345 from 1234, and a name like 0001ABCD counts as 1:
  // go on counting until the name is free, so that no existing file is ever named.
  while (counter < INT_MAX) {
    ++counter;
    std::string name = numberedName(folder, counter, extension);
    if (!platform::fileExists(name)) return name;
  }
  return {};  // every number is taken; creating the empty name fails at the caller
}

}  // namespace ftn
