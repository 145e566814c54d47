// Names for new packets and new stored messages, in the forms that mailers and tossers take.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ftn {

// The next free packet path in `directory` (a separator is appended when missing): eight
// hexadecimal digits, a '.' and `extension`, as mailers and tossers name packets (many
// tossers take no other names). The number is one above the larger of `counter` and the
// highest eight-digit name of the directory with that extension, so that new packets sort
// after those that wait there; the digits are upper case unless the extension is written in
// lower case. The name is free in any letter case. The counter is set to the number given;
// callers keep one counter per kind of packet for the run. Empty when no number is left.
[[nodiscard]] std::string nextFreePacketName(std::string_view directory, std::string_view extension,
                                             std::uint32_t& counter);

// The letter case of the extension of new stored messages.
enum class MessageNameCase {
  kAsFolder,  // as the folder's newest message has it; lower case in an empty folder
  kLower,     // "2.msg": what tossers on case-sensitive file systems look for
  kUpper,     // "2.MSG"
};

// The lowest number a new stored message gets: many tossers keep 1.msg as their high-water
// mark and never export it.
inline constexpr std::uint32_t kFirstMessageNumber = 2;

// The next free stored-message path in `directory` (a separator is appended when missing):
// the number one above the larger of `counter` and the highest number among the folder's
// "*.msg" names (names whose part before the '.' is all digits, in any letter case), at
// least kFirstMessageNumber, then ".msg" or ".MSG" by `nameCase`. The counter is set to the
// number given. Empty when no number is left.
[[nodiscard]] std::string nextFreeMessageName(std::string_view directory, std::uint32_t& counter,
                                              MessageNameCase nameCase);

}  // namespace ftn
