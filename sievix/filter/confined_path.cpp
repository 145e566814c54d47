/*
 * Formats the message for a refused file name, first copying the view because %s needs a
 * NUL-terminated string.
 */
#include "sievix/filter/confined_path.h"

#include "common/cp437.h"
#include "common/text.h"

using namespace ftn::literals;

namespace sievix {

std::string refusedNameMessage(std::string_view name, int lineNumber) {
  std::string text(name);
  return ftn::formatText(
      "  ! Datei '%s' liegt außerhalb des Benutzerverzeichnisses (Zeile %i)"_cp.c_str(),
      text.c_str(), lineNumber);
}

}  // namespace sievix
