/*
 * Turns a system error number into a German message by way of the platform's error kinds, so that
 * the switch depends on no system's own numbers. Kinds without a wording of their own fall out of
 * the switch to a text that holds the number.
 */
#include "common/error_text.h"

#include "common/cp437.h"
#include "common/text.h"
#include "platform/platform.h"

using namespace ftn::literals;

namespace ftn {

std::string errorText(int error) {
  switch (platform::errorKind(error)) {
    case platform::ErrorKind::kNone:
      return "kein Fehler";
    case platform::ErrorKind::kNotFound:
      return "Datei oder Verzeichnis nicht vorhanden";
    case platform::ErrorKind::kAccessDenied:
      return "Zugriff verweigert";
    case platform::ErrorKind::kExists:
      return "Name schon vergeben";
    case platform::ErrorKind::kIsDirectory:
      return "ist ein Verzeichnis";
    case platform::ErrorKind::kNotDirectory:
      return "ein Teil des Pfades ist kein Verzeichnis";
    case platform::ErrorKind::kDiskFull:
      // Texts with umlauts need _cp because the result is CP437; the others are plain ASCII, which
      // has the same bytes there.
      return "Datenträger voll"_cp.c_str();
    case platform::ErrorKind::kReadOnly:
      return "Datenträger schreibgeschützt"_cp.c_str();
    case platform::ErrorKind::kNameTooLong:
      return "Name zu lang";
    case platform::ErrorKind::kOther:
      break;
  }
  return formatText("Systemfehler %i", error);
}

std::string causeLine(int error) { return "    Grund: " + errorText(error); }

}  // namespace ftn
