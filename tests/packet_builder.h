// Builds packet bytes for the tests, field by field, independently of the program's own
// encoder, so that a fault in the encoder cannot hide in a fixture made with it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

struct Address4D {
  int zone = 0, net = 0, node = 0, point = 0;
};

enum class HeaderVariant { kType2, kType2Plus, kType22 };

inline void appendWord(std::string& bytes, int value) {
  bytes += static_cast<char>(value & 0xFF);
  bytes += static_cast<char>((value >> 8) & 0xFF);
}

inline void appendZeros(std::string& bytes, std::size_t count) { bytes.append(count, '\0'); }

// A 58-byte packet header of the given variant.
inline std::string packetHeader(HeaderVariant variant, Address4D from, Address4D to,
                                std::string_view productData = "") {
  std::string h;
  appendWord(h, from.node);  // 0 origin node
  appendWord(h, to.node);    // 2 destination node
  if (variant == HeaderVariant::kType22) {
    appendWord(h, from.point);  // 4 origin point
    appendWord(h, to.point);    // 6 destination point
    appendZeros(h, 8);          // 8 reserved
    appendWord(h, 2);           // 16 sub-version 2
  } else {
    appendWord(h, 2026);  // 4 year
    appendWord(h, 2);     // 6 month
    appendWord(h, 5);     // 8 day
    appendWord(h, 14);    // 10 hour
    appendWord(h, 3);     // 12 minute
    appendWord(h, 9);     // 14 second
    appendWord(h, 0);     // 16 baud
  }
  appendWord(h, 2);  // 18 packet type
  appendWord(h, variant == HeaderVariant::kType2Plus && from.point != 0 ? 0xFFFF : from.net);  // 20
  appendWord(h, to.net);     // 22 destination net
  h += '\x01';               // 24 product code
  h += '\x02';               // 25 revision
  appendZeros(h, 8);         // 26 password
  appendWord(h, from.zone);  // 34 origin zone
  appendWord(h, to.zone);    // 36 destination zone
  if (variant == HeaderVariant::kType22) {
    h += std::string("fidonet\0", 8);  // 38 origin domain
    h += std::string("fidonet\0", 8);  // 46 destination domain
  } else if (variant == HeaderVariant::kType2Plus) {
    appendWord(h, from.net);    // 38 auxiliary net
    appendWord(h, 0x0100);      // 40 capability copy
    h += '\0';                  // 42 product code, high byte
    h += '\0';                  // 43 revision, minor
    appendWord(h, 0x0001);      // 44 capability word
    appendWord(h, from.zone);   // 46 origin zone
    appendWord(h, to.zone);     // 48 destination zone
    appendWord(h, from.point);  // 50 origin point
    appendWord(h, to.point);    // 52 destination point
  } else {
    appendZeros(h, 16);  // 38 filler
  }
  std::string data(productData.substr(0, 4));
  data.resize(4, '\0');
  h += data;  // 54 product data
  return h;
}

struct TestMessage {
  int origNode = 1, destNode = 2, origNet = 246, destNet = 246, attribute = 0, cost = 0;
  std::string date = "05 Mar 26  14:03:09";
  std::string to = "All", from = "Hans Muster", subject = "Test";
  std::string text;  // everything after the subject, without the closing NUL
  int type = 2;      // the message type word
};

// The 34-byte header of a packed message and its three strings, each with its NUL.
inline std::string packedMessageHeader(const TestMessage& m) {
  std::string b;
  appendWord(b, m.type);       //  0 message type
  appendWord(b, m.origNode);   //  2 origin node
  appendWord(b, m.destNode);   //  4 destination node
  appendWord(b, m.origNet);    //  6 origin net
  appendWord(b, m.destNet);    //  8 destination net
  appendWord(b, m.attribute);  // 10 attribute
  appendWord(b, m.cost);       // 12 cost
  std::string date = m.date.substr(0, 19);
  date.resize(20, '\0');
  b += date;  // 14 date and time, 20 bytes with the NUL
  b += m.to;  // 34 to-name
  b += '\0';
  b += m.from;  //    from-name
  b += '\0';
  b += m.subject;  //    subject
  b += '\0';
  return b;
}

// One packed message: its header and strings, then the text and its NUL.
inline std::string packedMessage(const TestMessage& m) {
  std::string b = packedMessageHeader(m);
  b += m.text;  //    text
  b += '\0';
  return b;
}

inline std::string packetEnd() { return std::string(2, '\0'); }

// The texts of the messages in a packet's bytes, read with a parser of the tests' own (a
// damaged last message is passed over).
inline std::vector<std::string> messageTextsOf(const std::string& bytes) {
  std::vector<std::string> texts;
  std::size_t position = 58;
  while (position + 35 <= bytes.size()) {
    position += 34;
    for (int field = 0; field < 3 && position != std::string::npos; ++field) {
      position = bytes.find('\0', position);
      if (position != std::string::npos) ++position;
    }
    if (position == std::string::npos) break;
    std::size_t end = bytes.find('\0', position);
    texts.push_back(
        bytes.substr(position, end == std::string::npos ? std::string::npos : end - position));
    if (end == std::string::npos) break;
    position = end + 1;
  }
  return texts;
}

// The MSGID values of the messages in a packet's bytes.
inline std::vector<std::string> msgidsOf(const std::string& bytes) {
  std::vector<std::string> msgids;
  for (const std::string& text : messageTextsOf(bytes)) {
    std::size_t msgid = text.find("\x01MSGID: ");
    if (msgid != std::string::npos) {
      msgids.push_back(text.substr(msgid + 8, text.find('\r', msgid) - msgid - 8));
    }
  }
  return msgids;
}

}  // namespace testing_support
