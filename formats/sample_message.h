// For the tests of packed messages: one sample message from 2:246/500 to 2:105/1, private,
// kill/sent and local, cost 7, written on 5 March 2026, both as the record and as the
// fixture that the tests' own builder writes field by field.
#pragma once

#include <string>
#include <utility>

#include "common/text.h"
#include "formats/packed_message.h"
#include "tests/packet_builder.h"

namespace ftn {

inline testing_support::TestMessage sampleFixture(std::string to = "All",
                                                  std::string from = "Sysop",
                                                  std::string subject = "Test",
                                                  std::string text = "") {
  testing_support::TestMessage fixture;
  fixture.origNode = 500;
  fixture.destNode = 1;
  fixture.origNet = 246;
  fixture.destNet = 105;
  fixture.attribute = 0x0181;  // PRV K/S LCL
  fixture.cost = 7;
  fixture.date = "05 Mar 26  14:03:09";
  fixture.to = std::move(to);
  fixture.from = std::move(from);
  fixture.subject = std::move(subject);
  fixture.text = std::move(text);
  return fixture;
}

inline PackedMessage sampleMessage() {
  PackedMessage message;
  message.origNode = 500;
  message.destNode = 1;
  message.origNet = 246;
  message.destNet = 105;
  message.attribute = 0x0181;
  message.cost = 7;
  setField(message.dateTime, "05 Mar 26  14:03:09");
  setField(message.toUserName, "All");
  setField(message.fromUserName, "Sysop");
  setField(message.subject, "Test");
  return message;
}

}  // namespace ftn
