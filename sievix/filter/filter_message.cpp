/*
 * Fills the optionals of MessageFacts on first need and hands out what they hold. A key is built
 * from a name and an address, so asking for one also fills the address and, when the message needs
 * conversion, the converted name. The references and views returned point into the facts: they
 * hold good until the optional behind them is reset or assigned.
 */
#include "sievix/filter/filter_message.h"

#include "common/address.h"
#include "common/text.h"

namespace sievix {

namespace {

// Trimming first gives "Sysop" and "Sysop  " the same key: with "2:5/6.0" both become
// "Sysop@2:5/6.0".
std::string key(std::string_view name, const std::string& address) {
  std::string text(ftn::trimRight(name));
  text += '@';
  text += address;
  return text;
}

}  // namespace

std::string_view convertedField(std::string_view field, ftn::Charset charset,
                                std::optional<std::string>& converted) {
  // The slot does not remember which field or set it was filled from, so a caller must pass the
  // one belonging to this field or it gets another field's text.
  if (!converted) converted = ftn::toCp437(charset, field);
  return *converted;
}

const std::string& senderAddress(const FilterMessage& message, MessageFacts& facts) {
  if (!facts.senderAddress) {
    ftn::FtnAddress origin = ftn::packetOriginAddress(message.packet);
    facts.senderAddress = ftn::canonicalAddress(ftn::originAddressOf(
        message.body.text.view(), message.body.kludges, message.body.areaName, message.body.msgid,
        origin.zone, message.header.origNet, message.header.origNode));
  }
  return *facts.senderAddress;
}

const std::string& recipientAddress(const FilterMessage& message, MessageFacts& facts) {
  if (!facts.recipientAddress) {
    ftn::FtnAddress destination = ftn::packetDestinationAddress(message.packet);
    facts.recipientAddress = ftn::canonicalAddress(ftn::destinationAddressOf(
        message.body.text.view(), message.body.kludges, message.body.areaName, message.body.msgid,
        destination.zone, message.header.destNet, message.header.destNode));
  }
  return *facts.recipientAddress;
}

const std::string& senderKey(const FilterMessage& message, MessageFacts& facts) {
  if (!facts.senderKey) {
    facts.senderKey = key(searchedFromName(message, facts), senderAddress(message, facts));
  }
  return *facts.senderKey;
}

const std::string& recipientKey(const FilterMessage& message, MessageFacts& facts) {
  if (!facts.recipientKey) {
    facts.recipientKey = key(searchedToName(message, facts), recipientAddress(message, facts));
  }
  return *facts.recipientKey;
}

bool isNetmail(const ftn::MessageBody& body) { return ftn::isNetmailArea(body.areaName); }

}  // namespace sievix
