#include "sievix/services/external_programs.h"

#include "common/cp437.h"
#include "common/text.h"
#include "platform/platform.h"
#include "sievix/runtime/log.h"

using namespace ftn::literals;

namespace sievix {

namespace {

int logProgramResult(int result, Log& log) {
  if (result < 0) {
    logMessage(log, LogClass::kError,
               "Programm konnte nicht gestartet werden (nicht gefunden?)"_cp.view());
    return -1;
  }
  logMessage(log, LogClass::kStatistics,
             ftn::formatText("Programm beendet. Rückgabewert: %i"_cp.c_str(), result));
  return result;
}

}  // namespace

int runCommandLineProgram(const std::vector<std::string>& arguments, Log& log) {
  std::vector<std::string> vector(arguments.begin() + 1, arguments.end());
  if (log.file.isOpen()) {
    logPrefix(log, LogClass::kProgress);
    logRaw(log, "Starte ");
    for (const std::string& element : vector) {
      logRaw(log, element);
      logRaw(log, " ");
    }
    log.file.flush();
  }
  return logProgramResult(platform::runProgram(vector), log);
}

}  // namespace sievix
