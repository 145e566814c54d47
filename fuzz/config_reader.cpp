// Fuzz target: sievix.cfg as outside input. Every line is applied as the loading pass does,
// every list keyword and the USER lines are read as the run reads them.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/platform.h"
#include "sievix/runtime/configuration.h"
#include "sievix/runtime/user_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sievix::Configuration config;
  config.configFile.file = platform::File::fromMemory(std::span<const std::uint8_t>(data, size));
  config.configFile.reader = std::make_unique<ftn::TextReader>(config.configFile.file);
  std::string line;
  while (ftn::readConfigLine(*config.configFile.reader, line)) {
    sievix::applyConfigLine(config, line);
  }
  for (const char* keyword : {"PKTDIR", "AKA", "AKANAME", "EXE_FILTER", "USER"}) {
    for (const std::string& value : sievix::readConfigList(config.configFile, keyword)) {
      sievix::UserEntry entry = sievix::parseUserLine(value);
      static_cast<void>(entry);
    }
  }
  static_cast<void>(sievix::readNetmailFolders(config.configFile));
  // The user lookup by sender is left out: it creates the user's directory on the disk.
  return 0;
}
