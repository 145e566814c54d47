/*
 * Runs a PacketWriter against real directories and compares the files that remain with the
 * expected bytes. Each test starts a writer on a packet, adds messages and copies, and then
 * commits or aborts. Between them the tests cover copies kept in the filtered packet, copies sent
 * to a packet of their own, the removal of everything temporary, and a copy that fails halfway.
 * Until the commit the input packet has to keep its old content.
 */
#include "sievix/driver/packet_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "sievix/runtime/log.h"
#include "tests/packet_builder.h"
#include "tests/test_support.h"

namespace sievix {
namespace {

using testing_support::Address4D;
using testing_support::HeaderVariant;
using testing_support::TempDir;
using Files = std::map<std::string, std::string>;  // name → content

const Address4D kPoint{2, 246, 500, 1};
const Address4D kSystem{2, 246, 500, 0};

// Names and contents are compared together, so a leftover temporary file fails a test just as a
// wrong byte does.
Files filesIn(const std::string& directory) {
  Files files;
  for (const std::string& name : testing_support::listDirectory(directory)) {
    files[name] = testing_support::readFile(directory + "/" + name);
  }
  return files;
}

std::string message(const std::string& text) {
  testing_support::TestMessage m;
  m.text = "AREA:FIDO.GER\r" + text + "\r";
  return testing_support::packedMessage(m);
}

// Header fields are 16-bit words with the low byte first: the bytes F4 01 give 244 + 256 = 500.
// The casts keep bytes above 127 from turning negative.
int word(const std::string& bytes, std::size_t offset) {
  return static_cast<unsigned char>(bytes[offset]) |
         (static_cast<unsigned char>(bytes[offset + 1]) << 8);
}

// Input packets lie in "in" and packets of copies go to "out", so a test can tell by directory
// where a copy went.
class PacketWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::makeDirectories(dir_ / "in");
    testing_support::makeDirectories(dir_ / "out");
  }

  // Starts a writer for in/X.PKT with the given header.
  void start(PacketWriter& writer, const std::string& header) {
    // The content need not be a packet, since the writer takes its header from the setup; the word
    // only shows whether the file was replaced.
    testing_support::writeFile(dir_ / "in/X.PKT", "ORIGINAL");
    PacketWriterSetup setup;
    setup.inputPath = dir_ / "in/X.PKT";
    std::copy(header.begin(), header.end(), setup.header.bytes.begin());
    setup.places.directory = dir_ / "in/";
    setup.places.extension = "PKT";
    setup.places.newPacketDirectory = dir_ / "out";
    setup.places.names = &names_;
    // A failed assertion here leaves only this helper; the calling test carries on.
    ASSERT_EQ(writer.start(setup), WriterResult::kOk);
  }

  TempDir dir_;
  Log log_;
  Console console_;
  // The setup holds a pointer to these counters, so they must outlive the writer, which is a local
  // of each test.
  NameCounters names_;
};

// Without sendCopiesToPacket a copy is appended to whatever output is open. The copy of A
// therefore ends up in the part split off, and the copy of B, written first after the split,
// stands before B in the new output.
TEST_F(PacketWriterTest, CopiesGoIntoTheCopyAndFollowItWhenItIsSplit) {
  const std::string header =
      testing_support::packetHeader(HeaderVariant::kType2Plus, kPoint, kSystem, "SIEV");
  PacketWriter writer(log_, console_);
  start(writer, header);
  EXPECT_TRUE(writer.writeMessage(message("A")));
  EXPECT_TRUE(writer.writeCopy(message("copy of A")));
  ASSERT_EQ(writer.split(), WriterResult::kOk);
  EXPECT_TRUE(writer.writeCopy(message("copy of B")));
  EXPECT_TRUE(writer.writeMessage(message("B")));
  // The commit does not write the packet end into the copy, so this call has to come before it;
  // split() writes the end of a part itself.
  writer.endOutput();
  EXPECT_EQ(writer.commit(false, false).state, CommitState::kDone);
  const std::string end = testing_support::packetEnd();
  // The part gets a new numbered name, while the last output takes over the name of the input
  // packet.
  EXPECT_EQ(filesIn(dir_ / "in"),
            (Files{{"00000001.PKT", header + message("A") + message("copy of A") + end},
                   {"X.PKT", header + message("copy of B") + message("B") + end}}));
  EXPECT_TRUE(testing_support::listDirectory(dir_ / "out").empty());
}

TEST_F(PacketWriterTest, APacketOfCopiesIsPublishedOnlyWithTheCopy) {
  struct Case {
    const char* name;
    HeaderVariant variant;
    int destinationZoneOffset;
    int destinationPointOffset;
  };
  const Case cases[] = {
      {"type 2+: destination zone at 48, point at 52", HeaderVariant::kType2Plus, 48, 52},
      {"type 2.2: destination zone at 36, point at 6", HeaderVariant::kType22, 36, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both cases share one fixture, so directories and counters start over; otherwise the second
    // case would find the files of the first and could not expect number 1 again.
    std::filesystem::remove_all(dir_ / "in");
    std::filesystem::remove_all(dir_ / "out");
    SetUp();
    names_ = NameCounters{};
    std::string header =
        testing_support::packetHeader(c.variant, kSystem, {2, 246, 500, 7}, "SIEV");
    // The other variant's fields hold something else, so that only the right ones fit.
    header[c.destinationZoneOffset == 48 ? 36 : 48] = 9;
    PacketWriter writer(log_, console_);
    start(writer, header);
    // The origin 2:240/7.3 differs from the input packet's sender 2:246/500.0, so the checks below
    // show which of the two the new header carries.
    writer.sendCopiesToPacket(CopyPacketSetup{{2, 240, 7, 3}, "Kiebitz"});
    EXPECT_TRUE(writer.writeMessage(message("A")));
    EXPECT_TRUE(writer.writeCopy(message("copy of A")));
    EXPECT_TRUE(writer.writeCopy(message("copy of B")));
    writer.endOutput();
    // Until the commit the packet of copies waits under its temporary name.
    EXPECT_EQ(testing_support::listDirectory(dir_ / "out"), std::vector<std::string>{"X.PKp.cpy"});
    EXPECT_EQ(writer.commit(false, false).state, CommitState::kDone);
    EXPECT_EQ(testing_support::readFile(dir_ / "in/X.PKT"),
              header + message("A") + testing_support::packetEnd());
    ASSERT_EQ(testing_support::listDirectory(dir_ / "out"),
              std::vector<std::string>{"00000001.PKT"});
    std::string copies = testing_support::readFile(dir_ / "out/00000001.PKT");
    // The messages start behind the 58-byte header. The size is asserted first because substr
    // throws when its start lies beyond the end.
    ASSERT_GT(copies.size(), 58u);
    EXPECT_EQ(copies.substr(58),
              message("copy of A") + message("copy of B") + testing_support::packetEnd());
    // The packet of copies gets a newly built header, so these offsets are the same for both input
    // variants. Only the destination, 2:246/500.7, is read from the input header.
    EXPECT_EQ(word(copies, 0), 7);     // origin node
    EXPECT_EQ(word(copies, 20), 240);  // origin net
    EXPECT_EQ(word(copies, 34), 2);    // origin zone
    EXPECT_EQ(word(copies, 50), 3);    // origin point
    EXPECT_EQ(word(copies, 2), 500);   // destination node
    EXPECT_EQ(word(copies, 22), 246);  // destination net
    EXPECT_EQ(word(copies, 36), 2);    // destination zone
    EXPECT_EQ(word(copies, 48), 2);
    EXPECT_EQ(word(copies, 52), 7);  // destination point
    // The length is given because a plain literal would end at the zero byte: seven letters and
    // one zero fill the eight-byte field.
    EXPECT_EQ(copies.substr(26, 8), std::string("Kiebitz\0", 8));
    EXPECT_EQ(copies.substr(54, 4), "SIEV");
    // Only the packet of copies used up a number; the filtered copy kept the name X.PKT.
    EXPECT_EQ(names_.packets, 1u);
  }
}

// At the abort three files exist under temporary names: part 1 from the split, the output opened
// after it, and the packet of copies created by the first writeCopy. All three must go.
TEST_F(PacketWriterTest, AbortLeavesThePacketAsItWas) {
  PacketWriter writer(log_, console_);
  start(writer, testing_support::packetHeader(HeaderVariant::kType2Plus, kPoint, kSystem));
  writer.sendCopiesToPacket(CopyPacketSetup{{2, 240, 7, 3}, "pw"});
  EXPECT_TRUE(writer.writeMessage(message("A")));
  ASSERT_EQ(writer.split(), WriterResult::kOk);
  EXPECT_TRUE(writer.writeCopy(message("copy")));
  writer.abort();
  EXPECT_EQ(filesIn(dir_ / "in"), (Files{{"X.PKT", "ORIGINAL"}}));
  EXPECT_TRUE(testing_support::listDirectory(dir_ / "out").empty());
  {
    // A writer that goes without commit drops its files too.
    PacketWriter dropped(log_, console_);
    start(dropped, testing_support::packetHeader(HeaderVariant::kType2Plus, kPoint, kSystem));
    EXPECT_TRUE(dropped.writeMessage(message("A")));
  }
  EXPECT_EQ(filesIn(dir_ / "in"), (Files{{"X.PKT", "ORIGINAL"}}));
}

TEST_F(PacketWriterTest, ACopyThatCannotBeWrittenWholeLeavesNothingOfItself) {
  const std::string header =
      testing_support::packetHeader(HeaderVariant::kType2Plus, kPoint, kSystem);
  // The 3000 letters alone exceed the limit of 2000 bytes per file, so this write must fail, while
  // the short messages and the header fit easily.
  const std::string large = message(std::string(3000, 'L'));
  int result = testing_support::withFileSizeLimit(2000, [&] {
    PacketWriter writer(log_, console_);
    testing_support::writeFile(dir_ / "in/X.PKT", "ORIGINAL");
    PacketWriterSetup setup;
    setup.inputPath = dir_ / "in/X.PKT";
    std::copy(header.begin(), header.end(), setup.header.bytes.begin());
    setup.places = {dir_ / "in/", "PKT", dir_ / "out", &names_};
    // Each step returns its own number, so the result compared with 0 below tells which one
    // failed.
    if (writer.start(setup) != WriterResult::kOk) return 1;
    writer.sendCopiesToPacket(CopyPacketSetup{{2, 240, 7, 3}, "pw"});
    if (!writer.writeCopy(message("small"))) return 2;
    // After the failure the file is cut back to the end of "small". That is why the next copy can
    // follow directly and the commit still goes through.
    if (writer.writeCopy(large)) return 3;  // does not fit
    if (!writer.writeCopy(message("after"))) return 4;
    if (!writer.writeMessage(message("A"))) return 5;
    writer.endOutput();
    return writer.commit(false, false).state == CommitState::kDone ? 0 : 6;
  });
  ASSERT_EQ(result, 0);
  std::string copies = testing_support::readFile(dir_ / "out/00000001.PKT");
  EXPECT_EQ(copies.substr(58), message("small") + message("after") + testing_support::packetEnd());
}

}  // namespace
}  // namespace sievix
