/*
 * Passes the converted command line to runSievix, whose result becomes the process's exit code.
 */
#include <string>
#include <vector>

#include "platform/platform.h"
#include "sievix/driver/driver.h"

int main(int argc, char** argv) {
  return sievix::runSievix(platform::programArguments(argc, argv));
}
