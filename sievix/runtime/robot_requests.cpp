/*
 * Recognises netmail to the robot by area and to-name and replaces its subject; shownSubject
 * relies on isRobotRequest and that on isRobotName, so one rule decides everywhere.
 */
#include "sievix/runtime/robot_requests.h"

#include "common/address.h"
#include "common/text.h"

namespace sievix {

bool isRobotName(std::string_view toName, const std::vector<std::string>& akaNames) {
  toName = ftn::trimLeft(toName);
  // Only the beginning is compared, so "sievix 2" addresses the robot as well, even with no
  // AKANAME entries.
  if (ftn::startsWithNoCase(toName, "Sievix")) return true;
  for (const std::string& name : akaNames) {
    if (ftn::startsWithNoCase(toName, name)) return true;
  }
  return false;
}

bool isRobotRequest(std::string_view areaName, std::string_view toName,
                    const std::vector<std::string>& akaNames) {
  return ftn::isNetmailAreaWithCase(areaName) && isRobotName(toName, akaNames);
}

std::string shownSubject(std::string_view subject, std::string_view areaName,
                         std::string_view toName, const std::vector<std::string>& akaNames) {
  if (isRobotRequest(areaName, toName, akaNames)) return std::string(kHiddenPassword);
  return std::string(subject);
}

}  // namespace sievix
