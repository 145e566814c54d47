// The SEEN-BY and PATH lines at the end of an echomail: entries added, deleted or the lines
// killed, so that a tosser downstream takes a node for one that has (or has not) seen the
// message.
//
// An entry is net/node ('246/500') or a bare node ('501') that belongs to the net of the
// nearest net/node entry before it in the same line; the run of a net is its net/node
// entry with the bare nodes behind it. Any other word in such a line ('2:246/1', 'x') is a
// malformed entry: it is left as it stands and ends the run before it, so that the bare
// nodes behind it belong to no net until the next net/node entry.
//
// The edits are pure: they read the text and, when they change it, leave the whole new
// text in `edited`. Lines are taken whole, however long, and a last line without line end
// counts too. An edit never cuts the text: one that would make it longer than `maxSize`
// is not made.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sievix {

enum class DistributionEdit {
  kChanged,         // `edited` holds the new text
  kUnchanged,       // nothing to do: the address is there already, or no line to kill
  kNotFound,        // no line holds the address to delete
  kNetmailRefused,  // the action does not work on netmail
  kTooLarge,        // the edited text would be longer than the message may be
  kBadAddress,      // the argument is not net/node
};

// ADD_SEENBY net/node: the node goes into the run of its net in the SEEN-BY lines, in front
// of the first greater node; without such a run in front of the first entry of a net that
// merely begins with the net's digits ('2461/5' for 246), else at the end of the last
// SEEN-BY line; without SEEN-BY lines a new line "SEEN-BY: net/node" is appended.
[[nodiscard]] DistributionEdit addSeenby(std::string_view text, std::string_view argument,
                                         bool netmail, std::size_t maxSize, std::string& edited);

// DEL_SEENBY and DEL_PATH net/node: the address is taken out of the first line behind the
// last origin line that holds it ("SEEN-BY: " or 0x01 "PATH: " exactly). A net/node entry
// followed by a bare node hands its net to that node ('246/5 6' becomes '246/6'); any
// other entry goes with one blank beside it; a line left without entries keeps only its
// line end.
[[nodiscard]] DistributionEdit delSeenby(std::string_view text, std::string_view argument,
                                         bool netmail, std::string& edited);
[[nodiscard]] DistributionEdit delPath(std::string_view text, std::string_view argument,
                                       bool netmail, std::string& edited);

// KILL_SEENBY and KILL_PATH: every line behind the last origin line that begins with
// "SEEN-BY: " or 0x01 "PATH: " (ASCII case ignored) goes with its line end.
[[nodiscard]] DistributionEdit killSeenby(std::string_view text, bool netmail, std::string& edited);
[[nodiscard]] DistributionEdit killPath(std::string_view text, bool netmail, std::string& edited);

// ADD_PATH net/node, for echomail and netmail alike: the last PATH line gets " node" when
// its last net/node entry has the net, else " net/node"; without PATH line a new line
// 0x01 "PATH: net/node" is appended. Whether the address is there already is not asked.
[[nodiscard]] DistributionEdit addPath(std::string_view text, std::string_view argument,
                                       std::size_t maxSize, std::string& edited);

}  // namespace sievix
