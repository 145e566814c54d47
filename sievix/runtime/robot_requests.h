// Netmail to the robot: how it is recognised, and that the password its subject carries is
// never written anywhere (log, log mail, message list, reports, replies, copies, mail the
// filter writes, the console): "***" stands in its place.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sievix {

inline constexpr std::string_view kHiddenPassword = "***";

// Whether a to-name addresses the robot: it begins (blanks and tabs in front left out) with
// "Sievix" or with one of the AKANAME entries, ASCII case ignored; an empty AKANAME entry
// matches every name.
[[nodiscard]] bool isRobotName(std::string_view toName, const std::vector<std::string>& akaNames);

// Whether a message is a request to the robot: a netmail (its area name begins with
// "NetMail", in this case) to the robot.
[[nodiscard]] bool isRobotRequest(std::string_view areaName, std::string_view toName,
                                  const std::vector<std::string>& akaNames);

// The subject as the system shows it anywhere it writes: "***" for a request to the robot.
[[nodiscard]] std::string shownSubject(std::string_view subject, std::string_view areaName,
                                       std::string_view toName,
                                       const std::vector<std::string>& akaNames);

}  // namespace sievix
