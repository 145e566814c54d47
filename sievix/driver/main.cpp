#include <string>
#include <vector>

#include "platform/platform.h"
#include "sievix/driver/driver.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments = platform::programArguments(argc, argv);
  std::vector<char*> vector;
  for (std::string& argument : arguments) vector.push_back(argument.data());
  vector.push_back(nullptr);
  return sievix::runSievix(static_cast<int>(arguments.size()), vector.data());
}
