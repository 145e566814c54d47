// Knotix: compiles the nodelists named in knotix.cfg into the nodelist index.
#include <string>
#include <string_view>
#include <vector>

#include "knotix/knotix.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  const std::vector<std::string> given = platform::programArguments(argc, argv);
  std::vector<std::string_view> arguments;
  for (std::size_t i = 1; i < given.size(); ++i) arguments.emplace_back(given[i]);
  const int exitCode = knotix::runCommandLine(knotix::parseArguments(arguments));
  platform::flushStandardOutput();
  return exitCode;
}
