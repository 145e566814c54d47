// Fuzz target: the text of a request to the robot, its commands and blocks, served for a
// user whose filter file, stored texts and help file are held in memory (RobotFiles), so
// that no command touches the disk. Only the reply is written, as a stored message into a
// scratch netmail folder below the system's temporary directory, and removed again after
// every input. What must hold whatever the request says:
//   - the reply stays within the request's reply limit;
//   - the filter file stays within the filter limit (or the size it had before);
//   - the user has no more texts than the text limit allows;
//   - every file the robot changed is the user's filter file or lies in his directory;
//   - the log grows by a bounded amount.
// An input whose length is a multiple of 7 comes from an address that is not the user's
// and must change nothing.
// The scratch folder lies below $TMPDIR; on a memory file system (TMPDIR=/dev/shm) the
// replies cost no disk syncs and the target runs several times faster.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/msgid.h"
#include "common/text.h"
#include "formats/text_store_index.h"
#include "platform/platform.h"
#include "sievix/robot/robot.h"
#include "sievix/robot/robot_files.h"
#include "sievix/runtime/configuration.h"
#include "sievix/runtime/confinement.h"
#include "sievix/runtime/log.h"
#include "sievix/services/mail_writer.h"

namespace {

constexpr int kTextLimit = 3;
constexpr std::size_t kMaxLogBytes = 256 * 1024;

const std::string kFilter =
    "Send_Log = 2\r\n"
    "Kriterium = Werbung\r\n"
    "Brett = ALLE\r\n"
    "Suche_nach = BET:\"*Rabatt*\", TXT:\"Kriterium Send_Log\"\r\n"
    ";PASSIV:Kriterium = Alt\r\n"
    ";PASSIV:Aktion = Kill\r\n"
    "Kriterium = Spam\r\n"
    "Aktion = Kill\r\n";

// Files in memory only, with names compared without regard to case, and a note of every
// name that was changed.
class MemoryFiles : public sievix::RobotFiles {
 public:
  sievix::FileRead read(const std::string& path, std::string& content) override {
    auto found = files_.find(folded(path));
    if (found == files_.end() || !found->second) return sievix::FileRead::kMissing;
    content = *found->second;
    return sievix::FileRead::kOk;
  }
  bool exists(const std::string& path) override {
    auto found = files_.find(folded(path));
    return found != files_.end() && found->second.has_value();
  }
  sievix::FileWrite replace(const std::string& path, std::string_view content) override {
    files_[folded(path)] = std::string(content);
    changed.push_back(folded(path));
    return sievix::FileWrite::kWritten;
  }
  sievix::FileWrite create(const std::string& path, std::string_view content) override {
    if (exists(path)) return sievix::FileWrite::kExists;
    return replace(path, content);
  }
  bool remove(const std::string& path) override {
    if (!exists(path)) return false;
    files_[folded(path)] = std::nullopt;
    changed.push_back(folded(path));
    return true;
  }
  static std::string folded(std::string path) {
    for (char& c : path) c = ftn::foldAscii(c);
    return path;
  }

  std::vector<std::string> changed;

 private:
  std::map<std::string, std::optional<std::string>> files_;
};

// The scratch directories of this process: the home, the user's directory (neither of
// them is ever written) and the netmail folder that takes the replies.
struct Scratch {
  Scratch() {
    std::error_code error;
    root = (std::filesystem::temp_directory_path(error) /
            ("sievix-fuzz-robot-" + std::to_string(platform::currentProcessId())))
               .string() +
           "/";
    std::filesystem::create_directories(root + "netmail", error);
    home = root + "home/";
    user = root + "user/";
    netmail = root + "netmail/";
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(instance().root, ignored);
    });
  }
  // Never destroyed, so that the handler at exit still finds the directory's name.
  static Scratch& instance() {
    static Scratch* scratch = new Scratch;
    return *scratch;
  }
  std::string root, home, user, netmail;
};

sievix::ConfinementPolicy policyOf(const Scratch& scratch) {
  sievix::Configuration config;
  config.homeDirectory = scratch.home;
  config.netmailFolders = {{scratch.netmail, 2}};
  config.userValues = {"2:246/500.1, geheim, " + scratch.user,
                       "2:246/500.2, zwei, " + scratch.home + "FILTER2.TXT"};
  return sievix::makeConfinementPolicy(config, {});
}

// The reply's size; the netmail folder is emptied.
std::size_t takeReply(const Scratch& scratch) {
  std::size_t size = 0;
  for (const std::string& name : platform::listFiles(scratch.netmail, "*")) {
    std::string path = scratch.netmail + name;
    size = std::max(size,
                    static_cast<std::size_t>(std::max<std::int64_t>(0, platform::fileSize(path))));
    // The scratch folder is the harness's own; a file that stays only grows the next size.
    static_cast<void>(platform::removeFile(path, platform::NameCase::kExact));
  }
  return size;
}

std::size_t textsOf(MemoryFiles& files, const Scratch& scratch) {
  std::string index;
  if (files.read(scratch.user + std::string(ftn::kTextIndexName), index) != sievix::FileRead::kOk) {
    return 0;
  }
  return ftn::decodeTextStore(
             std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(index.data()),
                                           index.size()))
      .size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Scratch& scratch = Scratch::instance();
  static const sievix::ConfinementPolicy policy = policyOf(scratch);
  const std::string body(reinterpret_cast<const char*>(data), size);
  const bool foreign = size % 7 == 0;

  MemoryFiles files;
  const std::string filterPath = scratch.user + "FILTER.TXT";
  static_cast<void>(files.replace(filterPath, kFilter));
  static_cast<void>(files.replace(scratch.home + "SIEVIX.HLP", std::string(2000, 'h') + "\r\n"));
  files.changed.clear();

  sievix::Log log;
  std::string logged;
  log.taps.logMail = &logged;
  ftn::MsgidSerialState msgid;
  sievix::MailContext mail;
  mail.netmailFolders = {{scratch.netmail, 2}};
  mail.log = &log;
  mail.msgid = &msgid;

  sievix::RemoteRequest request;
  request.senderAddress = foreign ? "2:246/500.2" : "2:246/500.1";
  request.destinationAddress = "2:246/500.0";
  request.senderName = "Hans Muster";
  request.subject = "geheim";
  request.body = body;
  request.userAddress = "2:246/500.1";
  request.filterPath = filterPath;
  request.password = "geheim";
  request.userDirectory = scratch.user;
  request.textLimit = kTextLimit;
  request.systemAddresses = {"2:246/500.0"};
  sievix::Robot robot{mail, log, files, scratch.home, policy, {}};
  const unsigned outcome = sievix::processRemoteRequest(robot, request);

  if ((outcome & ~3U) != 0 || takeReply(scratch) > robot.limits.replyBytes) __builtin_trap();
  std::string filter;
  if (files.read(filterPath, filter) == sievix::FileRead::kOk &&
      filter.size() > std::max(kFilter.size(), robot.limits.filterBytes)) {
    __builtin_trap();
  }
  if (textsOf(files, scratch) > static_cast<std::size_t>(kTextLimit)) __builtin_trap();
  for (const std::string& path : files.changed) {
    if (foreign || (path != MemoryFiles::folded(filterPath) &&
                    path.rfind(MemoryFiles::folded(scratch.user), 0) != 0)) {
      __builtin_trap();
    }
  }
  if (logged.size() > kMaxLogBytes) __builtin_trap();
  return 0;
}
