// For the tests of the actions: a scratch system (home, user directory, netmail folder,
// packet directories, a log with a fixed clock) and one message from a packet to the user.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "common/text.h"
#include "formats/packet_header.h"
#include "sievix/filter/actions.h"
#include "sievix/runtime/configuration.h"
#include "tests/packet_builder.h"
#include "tests/test_support.h"

namespace sievix {

// A copy target that takes nothing. Since each writeCopy returns false, an action that copies
// through it meets the failure path, and no test needs a packet to write to.
class NoCopies : public CopyTarget {
 public:
  bool writeCopy(std::string_view) override { return false; }
};

// The user Hans Muster at the point 2:246/500.1 gets a packet from his node 2:246/500. Its
// message is a netmail from Otto Sender at 2:240/7 to him.
class ActionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The directories come first, because the log file and the folders configured below lie in or
    // under them.
    for (const char* directory : {"home", "user", "netmail", "pktout", "in", "in2", "files"}) {
      testing_support::makeDirectories(dir_ / directory);
    }
    // With a fixed time the log lines are the same in each run, so tests can compare them as text.
    log_.now = testing_support::fixedLogTime;
    log_.file = platform::File::open(dir_ / "sievix.log", platform::OpenMode::kAppend);
    environment_.homeDirectory = dir_ / "home/";
    environment_.origin = "Testbox Hamburg";
    // One path without and one with a closing separator, so that the code under test meets both
    // spellings.
    environment_.packetDirectories = {dir_ / "in", dir_ / "in2/"};
    user_.address = "2:246/500.1";
    user_.name = "Hans Muster";
    user_.password = "GEHEIM";
    user_.directory = dir_ / "user/";
    user_.filterPath = dir_ / "user/FILTER.TXT";
    // The user's own directory and, shared, the directory "files".
    Configuration config;
    config.homeDirectory = environment_.homeDirectory;
    config.netmailFolders = {NetmailFolder{dir_ / "netmail/", 0}};
    config.newPacketDirectory = dir_ / "pktout/";
    config.sharedDirectories = {dir_ / "files/"};
    // Repeats the address, password, directory and name set in user_ above. The policy is built
    // from this configuration, so a change to one has to be made in the other as well.
    config.userValues = {"2:246/500.1, GEHEIM, " + user_.directory + ", Hans Muster"};
    environment_.confinement = makeConfinementPolicy(config, environment_.packetDirectories);
    mail_.netmailFolders = {NetmailFolder{dir_ / "netmail/", 0}};
    mail_.newPacketDirectory = dir_ / "pktout/";
    // These pointers lead to members of the fixture, so what an action logs through the mail
    // context shows up in logText() too.
    mail_.log = &log_;
    mail_.msgid = &msgid_;
    statistics_.area = "NetMail";

    std::string header = testing_support::packetHeader(testing_support::HeaderVariant::kType2Plus,
                                                       {2, 246, 500, 0}, {2, 246, 500, 1});
    // Overwrites the raw header bytes from the start; the built header must not be longer than
    // packet_.bytes.
    std::copy(header.begin(), header.end(), packet_.bytes.begin());
    ftn::setField(message_.fromUserName, "Otto Sender");
    ftn::setField(message_.toUserName, "Hans Muster");
    ftn::setField(message_.subject, "Termin");
    ftn::setField(message_.dateTime, "05 Mar 08  14:03:09");
    message_.origNet = 240;
    message_.origNode = 7;
    message_.destNet = 246;
    message_.destNode = 500;
    message_.attribute = 0x0001;
    // The body's fields are set by hand and no parser fills them. They have to agree with the
    // kludges below and with the header: the header gives 246/500, and TOPT 1 adds the point, for
    // 2:246/500.1.
    body_.areaName = "NetMail";
    body_.msgid = " 2:240/7 1a2b3c4d";
    body_.reply = " 2:246/500.1 0badcafe";
    // The last kludge is split behind "\x01" because C is a hexadecimal digit: written in one
    // piece, "\x01C" would be read as the single character 0x1C.
    body_.kludges =
        "\x01INTL 2:246/500 2:240/7\r\x01TOPT 1\r\x01PID: GED 1.1\r\x01TZUTC: 0100\r"
        "\x01"
        "CHRS: CP437 2\r";
    setText("Hallo Hans,\rbis morgen.\r--- GoldED\r");
  }

  void setText(std::string text) {
    text_ = std::move(text);
    // Built from pointer and length of text_, so the text has to be stored there first. Tests
    // change the text through this method, as assigning text_ alone would not update the body.
    body_.text = ftn::MessageText(text_.data(), text_.size());
    // Facts gathered from the previous text must not be applied to the new one.
    facts_ = MessageFacts{};
  }

  std::string logText() {
    // Lines still in the file's buffer would otherwise be missing from what is read back.
    log_.file.flush();
    return testing_support::readFile(dir_ / "sievix.log");
  }

  ActionContext context() {
    // The values follow the order of ActionContext's members. Each call makes a new context, but
    // the statistics behind it stay the same, so counts add up over several actions in one test.
    return ActionContext{log_,     environment_,     user_,        0,       copies_, mail_,
                         reports_, reportAddresses_, &statistics_, nullptr, msgid_};
  }

  testing_support::TempDir dir_;
  Log log_;
  FilterEnvironment environment_;
  RecipientUser user_;
  NoCopies copies_;
  MailContext mail_;
  ReportMails reports_;
  ReportAddresses reportAddresses_;
  StatisticsEntry statistics_;
  ftn::MsgidSerialState msgid_;

  ftn::PacketHeader packet_;
  ftn::PackedMessage message_;
  ftn::MessageBody body_;
  std::string text_;
  MessageFacts facts_;
  // Members are initialised in the order of their declaration, so this one has to stay below
  // message_, body_ and packet_.
  FilterMessage filterMessage_{message_, body_, packet_};
};

}  // namespace sievix
