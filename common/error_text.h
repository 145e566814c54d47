// Why a file could not be opened, in the words of the system's messages (German, CP437).
#pragma once

#include <string>

namespace ftn {

// The text for a system error number as platform::File::systemError gives it: "Datei oder
// Verzeichnis nicht vorhanden", "Zugriff verweigert", "Datenträger voll", ...; an error the
// list does not name is given with its number ("Systemfehler 22").
[[nodiscard]] std::string errorText(int error);

// The line that follows a line naming a file an operation failed on: "    Grund: " and the
// text of the system error.
[[nodiscard]] std::string causeLine(int error);

}  // namespace ftn
