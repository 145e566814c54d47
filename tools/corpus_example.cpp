/*
 * Writes a small, fixed set of packets that tell one coherent exchange of mail between a point,
 * its node, the uplink and a few outside systems. The content stands in constant tables: each
 * ExamplePacket joins a file name and header plan with a list of ExampleMessage entries.
 * writeExampleCorpus walks these tables and turns every message into header, control lines, body
 * and footer, with echomail and netmail parting ways by their kind. No random numbers are
 * involved, and the cross references between messages are written out by hand, so an edit in one
 * entry may need another to follow.
 */
#include "tools/corpus_example.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/address.h"
#include "common/cp437.h"
#include "tools/corpus_packets.h"

namespace corpus {

namespace {

using namespace ftn::literals;

// ============================================================================================
// The example system: node 2:2426/1000 ("Nordlicht"), its point 2:2426/1000.7 (Petra
// Lange, the configured user), its uplink 2:2426/100, and 2:244/6120, which nobody knows.
// ============================================================================================

constexpr FtnAddress kSystem{2, 2426, 1000, 0};
// Same net and node as kSystem; only the point number tells them apart. Net/node lists therefore
// show both as 2426/1000.
constexpr FtnAddress kPoint{2, 2426, 1000, 7};
constexpr FtnAddress kUplink{2, 2426, 100, 0};
constexpr FtnAddress kStranger{2, 244, 6120, 0};
constexpr FtnAddress kJuergen{2, 240, 2188, 0};
constexpr FtnAddress kUwe{2, 2432, 300, 0};
constexpr FtnAddress kGuenter{2, 246, 1105, 0};
// A point as well, so replies to Heike must name 2:2437/47.3, while her SEEN-BY and PATH entries
// show 2437/47.
constexpr FtnAddress kHeike{2, 2437, 47, 3};
constexpr FtnAddress kSpammer{2, 2448, 4010, 0};

enum class MailKind { kEchomail, kNetmail };

// The tables fill this with designated initializers, which must follow the order of declaration,
// so moving a field here breaks them. Fields left out keep their defaults: an entry without a kind
// is echomail, and one without a reply starts a thread.
struct ExampleMessage {
  MailKind kind = MailKind::kEchomail;
  std::string_view area;  // echomail only
  FtnAddress from;        // the writer's full address
  FtnAddress to;          // netmail only: the recipient's full address
  std::string_view fromName;
  std::string_view toName;
  std::string_view subject;
  // The month counts from 0, so {2024, 2, 14, 18, 55, 40} is 14 March 2024, 18:55:40.
  Stamp written;
  // Serial of this message. Answers repeat it as eight lower-case hex digits in their `reply`
  // text, so 0x65f34a02 is answered as "65f34a02"; change the two together.
  std::uint32_t msgid = 0;
  std::string_view reply;  // "address serial" of the answered message, or empty
  // Serves twice: in the PID line and in the tear line of the footer.
  std::string_view pid;
  std::string_view body;    // lines separated by '\n'
  std::string_view origin;  // echomail: text of the origin line
  // Written out as given, without sorting, so the tables must list the systems in ascending order.
  std::string_view seenBy;  // echomail: "net/node node net/node ..."
  std::string_view path;    // echomail: same form
  // These times are in UTC and run an hour behind `written`: the netmail of 09:01:12 has its first
  // Via at 08:01:18.
  std::string_view via;     // netmail: Via lines without the 0x01, '\n' between them
  std::uint16_t attribute = 0;
};

// Holds only views; the names are literals and the message arrays are constants of this namespace,
// so nothing is owned or freed.
struct ExamplePacket {
  std::string_view name;
  PacketPlan plan;
  std::span<const ExampleMessage> messages;
};

// A "net/node node ..." list as the writer's SEEN-BY or PATH lines.
void appendNetNodeList(Bytes& out, std::string_view prefix, std::string_view list) {
  NetNodeLineWriter writer(out, prefix);
  // Lives outside the loop because an item without a slash belongs to the last net named. In
  // "240/2188 2426/100 1000" the last item means 2426/1000. The first item therefore needs its
  // net, or it would count as net 0.
  std::uint32_t net = 0;
  while (!list.empty()) {
    // find gives npos when no blank is left; taking the smaller value makes the last item run to
    // the end of the list.
    const std::size_t end = std::min(list.find(' '), list.size());
    std::string_view item = list.substr(0, end);
    // Skips the blank too, but never more than is left, since remove_prefix beyond the end is
    // undefined. Items must be parted by single blanks: a second one would yield an empty item and
    // add node 0.
    list.remove_prefix(std::min(end + 1, list.size()));
    std::uint32_t node = 0;
    const std::size_t slash = item.find('/');
    if (slash != std::string_view::npos) {
      // Reads up to the slash only; for "2426/100" net becomes 2426 and the item shrinks to "100",
      // which the node parse below takes over.
      std::from_chars(item.data(), item.data() + slash, net);
      item.remove_prefix(slash + 1);
    }
    std::from_chars(item.data(), item.data() + item.size(), node);
    writer.add(static_cast<std::uint16_t>(net), static_cast<std::uint16_t>(node));
  }
}

void appendExampleKludges(Bytes& out, const ExampleMessage& message) {
  // The first control line depends on the kind: echomail names its area, netmail its two full
  // addresses. The lines after that are common to both.
  if (message.kind == MailKind::kEchomail) {
    appendText(out, "AREA:");
    appendLine(out, message.area);
  } else {
    appendNetmailAddressing(out, message.from, message.to);
  }
  appendMsgid(out, "MSGID:", message.from, message.msgid);
  // Taken as ready text, not built from an address and a number, so it has to match the MSGID of
  // the answered message exactly.
  if (!message.reply.empty()) appendKludge(out, "REPLY: ", message.reply);
  appendKludge(out, "PID: ", message.pid);
  appendKludge(out, "CHRS: ", "IBMPC 2");
}

void appendExampleFooter(Bytes& out, const ExampleMessage& message) {
  // Netmail leaves early with its tear line and Via trail; origin, SEEN-BY and PATH belong to
  // echomail.
  if (message.kind == MailKind::kNetmail) {
    appendText(out, "--- ");
    appendLine(out, message.pid);
    std::string_view via = message.via;
    // Cuts the text at line ends, the last line running to the end of the string. An empty `via`
    // adds nothing, as with mail that no system has routed yet.
    while (!via.empty()) {
      const std::size_t end = std::min(via.find('\n'), via.size());
      // appendKludge supplies the leading control byte, which is why the table text goes without
      // it.
      appendKludge(out, "Via ", via.substr(0, end));
      via.remove_prefix(std::min(end + 1, via.size()));
    }
    return;
  }
  appendOrigin(out, message.pid, message.origin, message.from);
  appendNetNodeList(out, "SEEN-BY:", message.seenBy);
  // The control byte goes in front of PATH by hand, because appendNetNodeList writes just the
  // prefix it is given. SEEN-BY takes none.
  out.push_back(kKludge);
  appendNetNodeList(out, "PATH:", message.path);
}

// Builds one message in the order a packet needs: header, control lines, body, footer and the
// closing zero byte. The packet's plan is passed along because echomail borrows its addresses.
void appendExampleMessage(Bytes& out, const PacketPlan& packet, const ExampleMessage& message) {
  MessageHeader header;
  // Netmail carries its own sender and recipient. Echomail shows the two ends of the packet
  // instead: Uwe's posting goes out with the uplink and the point in its header, and his own
  // address appears in MSGID and origin line.
  if (message.kind == MailKind::kNetmail) {
    header.origin = message.from;
    header.destination = message.to;
  } else {
    header.origin = packet.origin;
    header.destination = packet.destination;
  }
  // Stays 0 for echomail in these tables; netmail sets private, and one message adds crash.
  header.attribute = message.attribute;
  header.date = ftsDateField(message.written);
  header.toName = message.toName;
  header.fromName = message.fromName;
  header.subject = message.subject;
  appendMessageHeader(out, header);
  appendExampleKludges(out, message);
  // The body's '\n' marks are the line borders here. The blank line that ends each body text keeps
  // the writer's last words apart from the footer.
  appendLines(out, message.body);
  appendExampleFooter(out, message);
  // The zero byte ends the message text, and the next message header follows directly.
  out.push_back(0);
}

// Shared by Petra's messages so that her program name stays the same throughout.
constexpr std::string_view kPetraPid = "Brieftaube 1.21";
constexpr std::string_view kPetraOrigin = "Nordlicht-Point, Hamburg-Altona";

// 0A1B2C01.PKT: the point's outgoing mail to its boss, a request to the robot among it.
constexpr ExampleMessage kPointMail[] = {
    {.kind = MailKind::kNetmail,
     .from = kPoint,
     .to = kSystem,
     .fromName = "Petra Lange",
     .toName = "Sievix",
     .subject = "Kiebitz",
     .written = {2024, 2, 14, 18, 55, 40},
     .msgid = 0x65f34a01,
     .pid = kPetraPid,
     .body = "%SEND FILTER\n%HILFE\n%END\n\n",
     .attribute = kAttrPrivate},
    {.area = "LINUX.GER",
     .from = kPoint,
     .fromName = "Petra Lange",
     .toName = "Uwe Schröder"_cp.view(),
     .subject = "Re: Kernel 6.8 auf altem Thinkpad",
     .written = {2024, 2, 14, 18, 58, 2},
     .msgid = 0x65f34a02,
     .reply = "2:2432/300 65f1c2d0",
     .pid = kPetraPid,
     .body = R"(Hallo Uwe!

Am 13.03.24 schrieb Uwe Schröder an Alle:

 US> Hat jemand schon den 6.8er auf einem T420 laufen? Bei mir bleibt
 US> der Bildschirm nach dem Booten schwarz.

Ja, läuft hier seit einer Woche ohne Murren. Schau mal, ob Du noch den
alten Grafiktreiber in der initrd hast - den musste ich erst rauswerfen.
Danach war alles gut, sogar der Ruhezustand klappt wieder.

Gruß aus Altona,
Petra

)"_cp.view(),
     .origin = kPetraOrigin,
     .seenBy = "2426/1000",
     .path = "2426/1000"},
    {.area = "KOCHEN.GER",
     .from = kPoint,
     .fromName = "Petra Lange",
     .toName = "Alle",
     .subject = "Grünkohl mit Pinkel - Rezept?"_cp.view(),
     .written = {2024, 2, 14, 19, 1, 17},
     .msgid = 0x65f34a03,
     .pid = kPetraPid,
     .body = R"(Moin zusammen,

nächste Woche kommen Gäste aus Süddeutschland, und die wollen unbedingt
"echten norddeutschen Grünkohl". Wer hat ein Rezept, das nicht nach
Großküche schmeckt? Wie lange muss der Kohl ziehen, und kommt bei Euch
Hafergrütze rein oder nicht?

Danke schön und Grüße,
Petra

)"_cp.view(),
     .origin = kPetraOrigin,
     .seenBy = "2426/1000",
     .path = "2426/1000"},
    {.kind = MailKind::kNetmail,
     .from = kPoint,
     .to = kJuergen,
     .fromName = "Petra Lange",
     .toName = "Jürgen Bäcker"_cp.view(),
     .subject = "Treffen in Kiel",
     .written = {2024, 2, 14, 19, 4, 50},
     .msgid = 0x65f34a04,
     .pid = kPetraPid,
     .body = R"(Hallo Jürgen,

bleibt es bei Samstag, dem 23. März, ab 14 Uhr? Ich bringe den alten
Modemkoffer mit, falls Du die Teile noch brauchst.

Tschüß,
Petra

)"_cp.view(),
     .attribute = kAttrPrivate},
};

// 0A1B2C02.PKT: echomail that the uplink routes to the point.
constexpr ExampleMessage kUplinkEchomail[] = {
    {.area = "LINUX.GER",
     .from = kUwe,
     .fromName = "Uwe Schröder"_cp.view(),
     .toName = "Petra Lange",
     .subject = "Re: Kernel 6.8 auf altem Thinkpad",
     .written = {2024, 2, 15, 7, 12, 33},
     .msgid = 0x65f3f0aa,
     .reply = "2:2426/1000.7 65f34a02",
     .pid = "Federkiel 3.0",
     .body = R"(Hallo Petra!

 PL> Ja, läuft hier seit einer Woche ohne Murren. Schau mal, ob Du noch
 PL> den alten Grafiktreiber in der initrd hast - den musste ich erst
 PL> rauswerfen.

Das war's! Treiber raus, initrd neu gebaut, und schon läuft er. Vielen
Dank für den Tipp, das hätte ich allein nie gefunden.

Uwe

)"_cp.view(),
     .origin = "Uwes Bastelkeller - Kiel",
     .seenBy = "240/2188 2426/100 1000 2432/300 2437/47",
     .path = "2432/300 2426/100"},
    {.area = "FIDO.GER",
     .from = kGuenter,
     .fromName = "Günter Weiß"_cp.view(),
     .toName = "Alle",
     .subject = "Nodeliste Tag 075 ist da",
     .written = {2024, 2, 15, 6, 30, 0},
     .msgid = 0x65f3e100,
     .pid = "Federkiel 3.0",
     .body = R"(Hallo Allerseits,

die Nodeliste für Tag 075 liegt in den üblichen Dateiechos. Diesmal
gibt es 14 Änderungen in Region 24, darunter zwei neue Points-Hubs.
Bitte prüft Eure Einträge - wer falsche Flags hat, möge sich bei mir
melden.

Gruß, Günter

)"_cp.view(),
     .origin = "Günters Nodeliste-Ecke (Bremen)"_cp.view(),
     .seenBy = "240/2188 246/1105 2426/100 1000 2432/300",
     .path = "246/1105 2426/100"},
    {.area = "FIDO.GER",
     .from = kSpammer,
     .fromName = "Versand Schnell",
     .toName = "Alle",
     .subject = "Gewinnspiel: Jetzt mitmachen!",
     .written = {2024, 2, 15, 3, 3, 3},
     .msgid = 0x65f3b3b3,
     .pid = "Massenpost 1.0",
     .body = R"(!!! NUR HEUTE !!!

Gewinnen Sie einen nagelneuen Akustikkoppler! Einfach jetzt bestellen
und am großen Gewinnspiel teilnehmen. Rückfragen zwecklos.

)"_cp.view(),
     .origin = "Versandhaus Schnell",
     .seenBy = "2426/100 1000 2448/4010",
     .path = "2448/4010 2426/100"},
    {.area = "KOCHEN.GER",
     .from = kJuergen,
     .fromName = "Jürgen Bäcker"_cp.view(),
     .toName = "Petra Lange",
     .subject = "Re: Grünkohl mit Pinkel - Rezept?"_cp.view(),
     .written = {2024, 2, 15, 8, 44, 10},
     .msgid = 0x65f4057b,
     .reply = "2:2426/1000.7 65f34a03",
     .pid = "Brieftaube 1.21",
     .body = R"(Moin Petra,

 PL> nächste Woche kommen Gäste aus Süddeutschland, und die wollen
 PL> unbedingt "echten norddeutschen Grünkohl". Wer hat ein Rezept, das
 PL> nicht nach Großküche schmeckt? Wie lange muss der Kohl ziehen, und
 PL> kommt bei Euch Hafergrütze rein oder nicht?

Hafergrütze: ja! Zwei Esslöffel, das bindet. Und der Kohl muss mindestens
zwei Stunden ziehen, besser drei. Am nächsten Tag schmeckt er ohnehin am
besten.

Guten Appetit,
Jürgen

)"_cp.view(),
     .origin = "Bäckerei-Box Kiel"_cp.view(),
     .seenBy = "240/2188 2426/100 1000 2432/300",
     .path = "240/2188 2426/100"},
};

// 0A1B2C03.PKT (type 2.2): netmail for the point, routed by the uplink, and one echomail.
constexpr ExampleMessage kUplinkNetmail[] = {
    {.kind = MailKind::kNetmail,
     .from = kJuergen,
     .to = kPoint,
     .fromName = "Jürgen Bäcker"_cp.view(),
     .toName = "Petra Lange",
     .subject = "Re: Treffen in Kiel",
     .written = {2024, 2, 15, 9, 1, 12},
     .msgid = 0x65f409a0,
     .reply = "2:2426/1000.7 65f34a04",
     .pid = "Brieftaube 1.21",
     .body = R"(Hallo Petra,

 PL> bleibt es bei Samstag, dem 23. März, ab 14 Uhr?

Ja, ich freue mich. Den Modemkoffer nehme ich gern, die Teile fehlen mir
tatsächlich noch.

Bis Samstag,
Jürgen

)"_cp.view(),
     .via = "2:240/2188 @20240315.080118.UTC Postbote 2.04\n"
            "2:2426/100 @20240315.081502.UTC Postbote 2.04",
     .attribute = kAttrPrivate},
    {.kind = MailKind::kNetmail,
     .from = kHeike,
     .to = kPoint,
     .fromName = "Heike Brandt",
     .toName = "Petra Lange",
     .subject = "Netzteil für den A500"_cp.view(),
     .written = {2024, 2, 15, 9, 20, 45},
     .msgid = 0x65f40df5,
     .pid = "Federkiel 3.0",
     .body = R"(Hallo Petra,

Du hattest im Amiga-Echo geschrieben, dass Du noch ein Netzteil für den
A500 übrig hast. Wäre das noch zu haben? Porto übernehme ich natürlich.

Viele Grüße aus Lübeck,
Heike

)"_cp.view(),
     .via = "2:2437/47 @20240315.082210.UTC Postbote 2.04\n"
            "2:2426/100 @20240315.083001.UTC Postbote 2.04",
     .attribute = kAttrPrivate | kAttrCrash},
    {.area = "AMIGA.GER",
     .from = kHeike,
     .fromName = "Heike Brandt",
     .toName = "Alle",
     .subject = "Suche Diskettenlaufwerk",
     .written = {2024, 2, 15, 9, 25, 5},
     .msgid = 0x65f40f01,
     .pid = "Federkiel 3.0",
     .body = R"(Hallo zusammen,

mein externes Laufwerk klackert nur noch. Hat jemand ein funktionierendes
übrig? Ich tausche gegen Handbücher oder eine Kiste Disketten.

Heike

)"_cp.view(),
     .origin = "Heikes Retro-Point, Lübeck"_cp.view(),
     .seenBy = "2426/100 1000 2437/47",
     .path = "2437/47 2426/100"},
};

// 0A1B2C04.PKT (type 2): a system that is no configured user writes to the node's sysop.
constexpr ExampleMessage kStrangerMail[] = {
    {.kind = MailKind::kNetmail,
     .from = kStranger,
     .to = kSystem,
     .fromName = "Klaus Dörfler"_cp.view(),
     .toName = "Sysop",
     .subject = "Anfrage Pointnummer",
     .written = {2024, 2, 15, 10, 2, 0},
     .msgid = 0x65f41a2c,
     .pid = "Federkiel 3.0",
     .body = R"(Hallo Sysop,

ich würde gern Point bei Dir werden. Geht das noch, und was brauchst Du
von mir?

Mit freundlichen Grüßen
Klaus Dörfler

)"_cp.view(),
     .attribute = kAttrPrivate},
};

// 0A1B2C05.PKT: the point answers in the evening.
constexpr ExampleMessage kPointEvening[] = {
    {.kind = MailKind::kNetmail,
     .from = kPoint,
     .to = kHeike,
     .fromName = "Petra Lange",
     .toName = "Heike Brandt",
     .subject = "Re: Netzteil für den A500"_cp.view(),
     .written = {2024, 2, 15, 20, 10, 30},
     .msgid = 0x65f4a6c0,
     .reply = "2:2437/47.3 65f40df5",
     .pid = kPetraPid,
     .body = R"(Hallo Heike,

 HB> Wäre das noch zu haben?

Ja, ist noch da. Ich schicke es Dir nächste Woche.

Gruß, Petra

)"_cp.view(),
     .attribute = kAttrPrivate},
    {.area = "AMIGA.GER",
     .from = kPoint,
     .fromName = "Petra Lange",
     .toName = "Heike Brandt",
     .subject = "Re: Suche Diskettenlaufwerk",
     .written = {2024, 2, 15, 20, 14, 2},
     .msgid = 0x65f4a7a2,
     .reply = "2:2437/47.3 65f40f01",
     .pid = kPetraPid,
     .body = R"(Hallo Heike!

 HB> mein externes Laufwerk klackert nur noch.

Oft ist es nur der Lesekopf. Ein Wattestäbchen mit Isopropanol wirkt
Wunder.

Petra

)"_cp.view(),
     .origin = kPetraOrigin,
     .seenBy = "2426/1000",
     .path = "2426/1000"},
};

// Packets stand in the order of the story, since answers refer to serials from earlier packets:
// 65f34a02 from the first is answered in the second, 65f40df5 from the third in the fifth. The
// entries also vary the header: three packets are type 2+, one is 2.2 and one is 2; one has a
// password, one a baud rate and one sets pointNetInAuxNet. Where a stamp is given, it lies after
// the messages inside, and its month counts from 0. The 2.2 entry gives none.
constexpr ExamplePacket kExamplePackets[] = {
    {"0A1B2C01.PKT",
     {.type = PacketType::kType2Plus,
      .origin = kPoint,
      .destination = kSystem,
      .stamp = {2024, 2, 14, 19, 6, 11},
      .pointNetInAuxNet = true},
     kPointMail},
    {"0A1B2C02.PKT",
     {.type = PacketType::kType2Plus,
      .origin = kUplink,
      .destination = kPoint,
      .stamp = {2024, 2, 15, 9, 0, 4},
      .password = "NORD"},
     kUplinkEchomail},
    {"0A1B2C03.PKT",
     {.type = PacketType::kType22, .origin = kUplink, .destination = kPoint},
     kUplinkNetmail},
    {"0A1B2C04.PKT",
     {.type = PacketType::kType2,
      .origin = kStranger,
      .destination = kSystem,
      .stamp = {2024, 2, 15, 10, 5, 40},
      .baud = 9600},
     kStrangerMail},
    {"0A1B2C05.PKT",
     {.type = PacketType::kType2Plus,
      .origin = kPoint,
      .destination = kSystem,
      .stamp = {2024, 2, 15, 20, 15, 0}},
     kPointEvening},
};

}  // namespace

// Returns an exit code rather than throwing a result away: kExitFailed as soon as the directory or
// a file cannot be written, otherwise kExitOk. The packet names are fixed, so a second run into
// the same directory uses the same names.
int writeExampleCorpus(const std::string& directory) {
  if (!preparePacketDirectory(directory)) return kExitFailed;
  CorpusTotals totals;
  // One buffer serves the packets in turn; startPacket has to come first for each, before messages
  // are appended.
  Bytes packet;
  for (const ExamplePacket& example : kExamplePackets) {
    startPacket(packet, example.plan);
    for (const ExampleMessage& message : example.messages) {
      // The plan goes along with the message so that the echomail headers agree with the packet
      // they travel in.
      appendExampleMessage(packet, example.plan, message);
    }
    // Closes the packet after its last message and before the file is written; a message appended
    // later would stand behind the end marker.
    endPacket(packet);
    // A failure ends the run at once and skips the totals. Packets written before it remain in the
    // directory.
    if (!writePacketFile(directory, example.name, packet)) return kExitFailed;
    // Counted after the write, so the totals cover finished files. The tables hold 5 packets with
    // 4, 4, 3, 1 and 2 messages, 14 in all.
    totals.packets += 1;
    totals.messages += example.messages.size();
    // Taken after endPacket, so the packet's header and end marker are part of the figure.
    totals.bytes += packet.size();
  }
  printTotals(totals);
  return kExitOk;
}

}  // namespace corpus
