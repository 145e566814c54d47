// Knotix: compiles the nodelists named in knotix.cfg into the nodelist index.
#include <string_view>
#include <vector>

#include "knotix/knotix.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  std::vector<std::string_view> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  const int exitCode = knotix::runKnotix(knotix::parseArguments(arguments));
  platform::flushStandardOutput();
  return exitCode;
}
