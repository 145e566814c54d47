// Fuzz target: sievix.cfg as outside input. The file is read as start-up reads it (UTF-8 as
// CP437): every line applied, every list keyword and the USER lines, which are then split
// into fields.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/platform.h"
#include "sievix/runtime/configuration.h"
#include "sievix/runtime/user_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sievix::ConfigFile file;
  file.file = platform::File::fromMemory(std::span<const std::uint8_t>(data, size));
  file.reader = std::make_unique<ftn::TextReader>(file.file, ftn::TextDecoding::kCp437OrUtf8);
  sievix::Configuration config;
  sievix::readConfiguration(config, file);
  for (const std::string& value : config.userValues) {
    sievix::UserEntry entry = sievix::parseUserLine(value);
    static_cast<void>(entry);
  }
  // The user lookup by sender is left out: it creates the user's directory on the disk.
  return 0;
}
