/*
 * Turns a netmail into a request for the robot, has it served with the run's settings, and reports
 * errors in the user's filter file afterwards. requestOf fills in what the message says;
 * serveRequest adds the user's fields and the configuration to its own copy. The caller's request
 * therefore stays as requestOf made it, and sendRequestErrorReport takes the addressee's name and
 * the system address from it.
 */
#include "sievix/driver/requests.h"

#include "common/charset.h"
#include "common/text.h"
#include "sievix/driver/parse_findings.h"
#include "sievix/driver/run.h"
#include "sievix/filter/filter_parser.h"
#include "sievix/robot/error_report.h"

namespace sievix {

namespace {

std::string fileNameOf(const std::string& path) {
  return path.substr(ftn::fileNameStart(path), std::string::npos);
}

// The system's own files, which no stored text may be named like: a user without a
// directory of his own keeps his texts in the home directory beside them.
std::vector<std::string> systemFileNames(const Configuration& config) {
  // The three configured paths are reduced to their file names, wherever the files lie:
  // "/var/log/sievix.log" reserves "sievix.log". An empty path is skipped, as it would reserve an
  // empty name.
  std::vector<std::string> names = {"sievix.cfg", "SVXREMEM.DAT", "SVXREMEM.USR",
                                    std::string(kImportFileName)};
  for (const std::string* path :
       {&config.logFilePath, &config.binaryStatisticsPath, &config.nodelistIndexPath}) {
    if (!path->empty()) names.push_back(fileNameOf(*path));
  }
  return names;
}

}  // namespace

RemoteRequest requestOf(const ftn::MessageBody& body, std::string_view fromName,
                        std::string_view subject, const ftn::FtnAddress& origin,
                        const ftn::FtnAddress& destination, std::string& convertedText) {
  // A view into the body. In the CP437 case it becomes the request's text as it is, so there the
  // body must outlive the request.
  std::string_view text = body.text.view();
  RemoteRequest request;
  // Both addresses are worked out from the text before any conversion.
  request.senderAddress = ftn::originAddressOf(text, body.kludges, body.areaName, body.msgid,
                                               origin.zone, origin.net, origin.node);
  request.destinationAddress =
      ftn::destinationAddressOf(text, body.kludges, body.areaName, body.msgid, destination.zone,
                                destination.net, destination.node);
  request.msgid = body.msgid;
  // A message that names no character set is read as CP437.
  const ftn::Charset charset = body.charset.value_or(ftn::Charset::kCp437);
  // convertedText is left untouched on this path, so a caller must read the text through
  // request.body.
  if (charset == ftn::Charset::kCp437) {
    request.senderName = fromName;
    request.subject = subject;
    request.body = text;
    return request;
  }
  request.senderName = ftn::toCp437(charset, fromName);
  request.subject = ftn::toCp437(charset, subject);
  // Has to be filled before request.body is set to it. Changing the string later would leave the
  // request with a dangling view.
  convertedText = ftn::toCp437(charset, text);
  request.body = convertedText;
  return request;
}

unsigned serveRequest(Run& run, RobotFiles& files, RemoteRequest request, const RequestUser& user) {
  request.userAddress = user.address;
  request.password = user.password;
  request.filterPath = user.filterPath;
  request.userDirectory = user.directory;
  request.textLimit = run.config.userTexts;
  request.systemAddresses = run.config.akas;
  request.attributes = run.config.newNetmailAttributes;
  // Built for each request from the current configuration and handed over with it, so that the
  // robot can refuse these names for stored texts.
  request.reservedNames = systemFileNames(run.config);
  Robot robot{run.mail, run.log, files, run.config.homeDirectory, run.filter.confinement, {}};
  return processRemoteRequest(robot, request);
}

void sendRequestErrorReport(Run& run, RobotFiles& files, const RemoteRequest& request,
                            const RequestUser& user) {
  ErrorReportRequest report;
  report.filterPath = user.filterPath;
  // The address of the configured user goes in here, not request.senderAddress; only the name is
  // taken from the message.
  report.senderAddress = user.address;
  report.systemAddress = request.destinationAddress;
  report.senderName = request.senderName;
  report.attributes = run.config.newNetmailAttributes;
  // The check reads through `files`. Given the same object as serveRequest, it sees the filter
  // file as the request left it.
  sendFilterErrorReport(run.mail, run.log, filterCheckThrough(files, run.log), report);
}

void logUnknownRequestSender(Run& run, const std::string& senderAddress) {
  logMessage(run.log, LogClass::kError,
             ftn::formatText("! User %s ist hier nicht eingetragen (Passwort konfiguriert?)",
                             senderAddress.c_str()));
}

}  // namespace sievix
