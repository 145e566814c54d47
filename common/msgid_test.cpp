/*
 * Checks, digit by digit, the message serials that makeMsgid and renewMsgidSerial produce. Both
 * work on a MsgidSerialState holding the last time, the counter and the random generator, so what
 * one call leaves there shapes the next. The expected strings follow by arithmetic from the
 * generator values that the first test pins down.
 */
#include "common/msgid.h"

#include <gtest/gtest.h>

namespace ftn {
namespace {

// The generator's first values, worked out by hand from state * 69069 + 5.
TEST(RandomGenerator, FollowsTheClassicLibraryGenerator) {
  // An unseeded generator draws as if seeded with 1: 69069 + 5 is 69074, and 69074 / 65536 gives
  // 1.
  RandomGenerator random;
  EXPECT_EQ(random.next(), 1);
  random.seed(22100);
  EXPECT_EQ(random.next(), 23291);
  EXPECT_EQ(random.next(), 1213);
}

TEST(MakeMsgid, SerialIsTimeAndCounter) {
  // The serial is the time in hex followed by the unpadded counter in hex, cut to its last eight
  // digits: 6553f100 and e8 give 53f100e8, while 6553f100 and 1 give 553f1001.
  struct Case {
    const char* name;
    std::int64_t lastTime;
    int lastCounter;
    std::int64_t now;
    const char* expected;
    int counter;
  };
  // 1700000000 is 0x6553f100; folded to 22100, whose first draw 23291 gives the counter 232.
  const Case cases[] = {
      {"new second: counter from the seeded draw", 0, 0, 1700000000, "2:246/500.0 53f100e8", 232},
      {"next second draws anew", 1700000000, 5, 1700000001, "2:246/500.0 53f101e8", 232},
      {"same second counts up", 1700000000, 232, 1700000000, "2:246/500.0 53f100e9", 233},
      {"counter reaches 255", 1700000000, 254, 1700000000, "2:246/500.0 53f100ff", 255},
      {"counter after 255 goes on at 1", 1700000000, 255, 1700000000, "2:246/500.0 553f1001", 1},
      {"short serial is not padded", 0, 0, 0x1234, "2:246/500.0 123431", 49},
      {"draw 25600 gives 256, less 255", 0, 0, 24291, "2:246/500.0 5ee31", 1},
      {"time folded by 65535 seeds alike", 0, 0, 24291 + 65535, "2:246/500.0 15ee21", 1},
      {"65536 folds to 1", 0, 0, 65536, "2:246/500.0 100000", 0},
      {"131070 folds to 65535", 0, 0, 131070, "2:246/500.0 1fffe23", 35},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The generator stays as constructed, so a counter of 232 in a new second shows that makeMsgid
    // seeded it from the time.
    MsgidSerialState state;
    state.lastTime = c.lastTime;
    state.counter = c.lastCounter;
    EXPECT_EQ(makeMsgid(state, 2, 246, 500, 0, c.now), c.expected);
    EXPECT_EQ(state.counter, c.counter);
    EXPECT_EQ(state.lastTime, c.now);
  }
}

TEST(MakeMsgid, TwoInOneSecondDiffer) {
  MsgidSerialState state;
  std::string first = makeMsgid(state, 2, 246, 500, 3, 1700000000);
  std::string second = makeMsgid(state, 2, 246, 500, 3, 1700000000);
  EXPECT_EQ(first, "2:246/500.3 53f100e8");
  EXPECT_EQ(second, "2:246/500.3 53f100e9");
}

TEST(MakeMsgid, AddressFieldsAreUnsigned) {
  MsgidSerialState state;
  // Three of these numbers exceed 32767 and would print as negative if they passed through a
  // signed 16-bit type.
  EXPECT_EQ(makeMsgid(state, 65535, 32768, 1, 40000, 1700000000), "65535:32768/1.40000 53f100e8");
}

TEST(RenewMsgidSerial, KeepsAddressAndWritesSecondHourMinuteRandom) {
  struct Case {
    const char* name;
    std::uint32_t seed;
    std::string_view value;
    std::string_view expected;
  };
  // Seed 1 draws 1 (byte 00); seed 24291 draws 25600, whose 256 is brought down to 156 (9c).
  const Case cases[] = {
      {"kludge value keeps its leading blank", 1, " 2:246/500.0 abcd1234", " 2:246/500.0 09140300"},
      {"value without leading blank", 1, "2:246/500.0 abcd1234", "2:246/500.0 09140300"},
      {"random byte reduced by 100", 24291, " 2:246/500 abcd", " 2:246/500 0914039c"},
      {"no blank after index 0", 1, " 2:246/500.0", " 2:246/500.0"},
      {"empty value", 1, "", ""},
  };
  std::tm time{};
  time.tm_hour = 14;
  time.tm_min = 3;
  time.tm_sec = 9;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MsgidSerialState state;
    state.random.seed(c.seed);
    EXPECT_EQ(renewMsgidSerial(state, c.value, time), c.expected);
  }
}

TEST(RenewMsgidSerial, DrawsFromTheGeneratorMakeMsgidSeeded) {
  MsgidSerialState state;
  (void)makeMsgid(state, 2, 246, 500, 0, 1700000000);
  std::tm time{};
  // The zeroed time leaves only the random byte: makeMsgid used up the draw 23291, so the next
  // one, 1213, gives 12 (0c). Reseeding in between would give e8.
  EXPECT_EQ(renewMsgidSerial(state, " 2:246/500.0 x", time), " 2:246/500.0 0000000c");
}

}  // namespace
}  // namespace ftn
