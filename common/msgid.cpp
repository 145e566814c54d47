#include "common/msgid.h"

#include "common/text.h"

namespace ftn {

namespace {

// The counter tells the MSGIDs of one second apart; after 255 it goes on at 1.
constexpr int kCounterWrap = 256;
constexpr int kCounterRestart = 1;
constexpr int kCounterMax = 255;
constexpr std::int64_t kSeedMax = 65535;
constexpr int kRandomDivisor = 100;
// A renewed serial's random byte is brought below 256 in steps of this.
constexpr int kRenewStep = 100;
constexpr std::size_t kSerialLength = 8;

// The time folded into 16 bits by subtracting 65535 while it is above 65535 (done in one
// step: the result is the value in 1-65535 that the loop would leave).
std::uint32_t foldedSeed(std::int64_t time) {
  if (time > kSeedMax) time = (time - 1) % kSeedMax + 1;
  return static_cast<std::uint32_t>(time);
}

// The counter of the first MSGID in a new second: a draw of the generator seeded with the
// folded time, divided by 100 and brought into 0-255 by subtracting 255.
int firstCounter(RandomGenerator& random, std::int64_t time) {
  random.seed(foldedSeed(time));
  int counter = random.next() / kRandomDivisor;
  while (counter > kCounterMax) counter -= kCounterMax;
  return counter;
}

// An address field as the unsigned 16-bit number it is in every header.
unsigned addressField(int value) { return static_cast<std::uint16_t>(value); }

}  // namespace

std::string makeMsgid(MsgidSerialState& state, int zone, int net, int node, int point,
                      std::int64_t now) {
  if (now == state.lastTime) {
    if (++state.counter >= kCounterWrap) state.counter = kCounterRestart;
  } else {
    state.counter = firstCounter(state.random, now);
  }
  state.lastTime = now;
  std::string serial = formatText("%llx%x", static_cast<unsigned long long>(now),
                                  static_cast<unsigned>(state.counter));
  if (serial.size() > kSerialLength) serial.erase(0, serial.size() - kSerialLength);
  return formatText("%u:%u/%u.%u %s", addressField(zone), addressField(net), addressField(node),
                    addressField(point), serial.c_str());
}

std::string renewMsgidSerial(MsgidSerialState& state, std::string_view value,
                             const std::tm& localTime) {
  // The search starts at index 1 so that the blank a kludge value begins with is kept.
  std::size_t blank = value.find(' ', 1);
  if (blank == std::string_view::npos) return std::string(value);
  int random = state.random.next() / kRandomDivisor;
  while (random > kCounterMax) random -= kRenewStep;
  std::string renewed(value.substr(0, blank));
  renewed += formatText(" %02i%02i%02i%02x", localTime.tm_sec, localTime.tm_hour, localTime.tm_min,
                        static_cast<unsigned>(random));
  return renewed;
}

}  // namespace ftn
