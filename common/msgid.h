// MSGID values made by the system.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace ftn {

// The pseudo-random generator of the classic C library: state = state * 69069 + 5,
// value = (state >> 16) & 0x7FFF. It starts at 1, as rand() does before srand().
struct RandomGenerator {
  std::uint32_t state = 1;
  void seed(std::uint32_t value) { state = value; }
  int next() {
    state = state * 69069U + 5U;
    return static_cast<int>((state >> 16) & 0x7FFF);
  }
};

// Process-wide state of makeMsgid: the second of the last MSGID made and its counter.
struct MsgidSerialState {
  std::int64_t lastTime = 0;
  int counter = 0;
  RandomGenerator random;
};

// "zone:net/node.point serial" where the serial is the time in hexadecimal followed by a
// counter that tells MSGIDs of the same second apart (the last 8 characters kept).
[[nodiscard]] std::string makeMsgid(MsgidSerialState& state, int zone, int net, int node, int point,
                                    std::int64_t now);

// The MSGID value with the same address and a new serial made of the local second, hour,
// minute and a random byte. A value without a blank (from index 1 on) stays as it is.
[[nodiscard]] std::string renewMsgidSerial(MsgidSerialState& state, std::string_view value,
                                           const std::tm& localTime);

}  // namespace ftn
