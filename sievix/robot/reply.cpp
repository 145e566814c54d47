/*
 * Appends text to a mail held in memory and keeps it within its limit. sayTextFile feeds say line
 * by line; once say sets cut, neither adds more, while sayClosing still appends.
 */
#include "sievix/robot/reply.h"

#include <cstdint>
#include <span>

#include "common/cp437.h"
#include "common/text.h"
#include "common/text_io.h"
#include "platform/platform.h"

using namespace ftn::literals;

namespace sievix {

void say(Reply& reply, std::string_view text) {
  if (reply.cut) return;
  std::size_t size = reply.mail.bytes.size();
  // The size may already lie beyond the limit, where an unsigned subtraction would wrap round to a
  // huge room.
  std::size_t room = size < reply.limit ? reply.limit - size : 0;
  if (text.size() <= room) {
    reply.mail.write(text);
    return;
  }
  // With room 5, 'ab', LF, 'cdef' keeps the three bytes up to the LF, so no line is torn.
  std::size_t lineEnd = text.substr(0, room).rfind('\n');
  if (lineEnd != std::string_view::npos) reply.mail.write(text.substr(0, lineEnd + 1));
  reply.cut = true;
}

void sayClosing(Reply& reply, std::string_view text) { reply.mail.write(text); }

void sayTextFile(Reply& reply, std::string_view content) {
  platform::File file = platform::File::fromMemory(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(content.data()), content.size()));
  ftn::TextReader reader(file, ftn::TextDecoding::kCp437OrUtf8);
  std::string line;
  while (!reply.cut && reader.readLine(line, ftn::kMaxLineLength)) {
    if (line.back() == '\n') line.pop_back();
    line += "\r\n";
    say(reply, line);
  }
}

std::string cannotOpen(std::string_view path) {
  std::string text(path);
  return ftn::formatText("! Kann nicht öffnen: %s (Datei nicht vorhanden?!)"_cp.c_str(),
                         text.c_str());
}

}  // namespace sievix
