/*
 * Generates a large, repeatable set of packets from one seeded random generator. BenchContext
 * first draws a fixed cast of writers; packets are then filled message by message from the word
 * tables, with a size drawn for each message and the footer built ahead of the body so that the
 * text can be cut to fit. The totals of messages and bytes run along during filling and decide
 * when the corpus is complete. Since the draws come from one generator in turn, adding, dropping
 * or moving a single draw changes what is generated after it.
 */
#include "tools/corpus_bench.h"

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
#include "tools/corpus_zone.h"

namespace corpus {

namespace {

using namespace ftn::literals;

// The vocabulary of the corpus, laid out as tables.
// clang-format off
constexpr std::string_view kAreas[] = {
    "FIDO.GER",       "LINUX.GER",     "AMIGA.GER",     "ATARI.GER",      "OS2.GER",
    "DOS.GER",        "WINDOWS.GER",   "MODEM.GER",     "PC.HARDWARE.GER", "PASCAL.GER",
    "C_ECHO.GER",     "BASIC.GER",     "NETZWERK.GER",  "SYSOP.GER",      "POINTS.GER",
    "BBS.GER",        "NODELIST.GER",  "TECHNIK.GER",   "ELEKTRONIK.GER", "HAM.GER",
    "ASTRONOMIE.GER", "KOCHEN.GER",    "GARTEN.GER",    "AQUARIUM.GER",   "TIERE.GER",
    "REISEN.GER",     "FAHRRAD.GER",   "AUTO.GER",      "EISENBAHN.GER",  "FOTO.GER",
    "MUSIK.GER",      "FILM.GER",      "BUECHER.GER",   "SPIELE.GER",     "SCHACH.GER",
    "HUMOR.GER",      "RECHT.GER",     "DATENSCHUTZ.GER", "WETTER.GER",   "SPORT.GER",
    "R24.SYSOP",      "N2426.LOKAL",   "HAMBURG.GER",   "KIEL.LOKAL",     "RETRO.GER",
};

// Entries with umlauts go through _cp, which turns them into the code page of the packets; plain
// ASCII entries need no conversion. The same holds for the other tables, and a new entry with an
// umlaut must follow suit.
constexpr std::string_view kTopics[] = {
    "Modem wählt nicht mehr"_cp.view(),
    "Nodeliste Tag 075",
    "Suche Treiber für Soundkarte"_cp.view(),
    "Linux auf dem 486er",
    "Festplatte macht Geräusche"_cp.view(),
    "Wetter am Wochenende",
    "Rezept für Rote Grütze"_cp.view(),
    "Fahrradtour an der Elbe",
    "Kompilieren unter OS/2",
    "Pascal-Unit gesucht",
    "Zeitzonen im Netz",
    "Point-Software für Einsteiger"_cp.view(),
    "Mailer legt beim Anruf auf",
    "Bildröhre flimmert"_cp.view(),
    "Gebrauchte Tastatur abzugeben",
    "Urlaub in Dänemark"_cp.view(),
    "Funkuhr geht falsch",
    "Regeln für dieses Echo"_cp.view(),
    "Algen im Aquarium",
    "Teleskop für Anfänger"_cp.view(),
    "Sicherung der Mailbox",
    "Echo-Statistik März"_cp.view(),
    "Neue Points in Hamburg",
    "Kaffeemaschine entkalken",
    "Schachturnier im Netz",
    "Handbuch verloren",
    "Virus auf Diskette",
    "Übertragung zu langsam"_cp.view(),
    "Wer kennt dieses Spiel?",
    "Lötstation empfehlenswert?"_cp.view(),
    "Grüße aus dem Urlaub"_cp.view(),
    "Kaufberatung Drucker",
    "Netzwerkkarte wird nicht erkannt",
    "Geburtstag der Box",
    "Umzug der Mailbox",
    "Bücherflohmarkt in Kiel"_cp.view(),
    "Gebühren für Ferngespräche"_cp.view(),
    "Eisenbahn-Anlage im Keller",
};

// The longest entry has 13 letters (Konfiguration), which bounds how far appendProseLine can run
// past its drawn width.
constexpr std::string_view kWords[] = {
    "und", "die", "der", "das", "nicht", "ist", "ich", "Du", "wir", "auch", "noch",
    "schon", "aber", "wenn", "dann", "mal", "doch", "eigentlich", "Modem", "Mailbox",
    "Nachricht", "Echo", "Rechner", "Festplatte", "Diskette", "Programm", "Fehler",
    "Größe"_cp.view(), "Übertragung"_cp.view(), "Verbindung", "Netz", "Point", "Node",
    "Sysop", "Leitung", "Telefon", "Gebühren"_cp.view(), "läuft"_cp.view(), "funktioniert",
    "müsste"_cp.view(), "könnte"_cp.view(), "würde"_cp.view(), "wäre"_cp.view(),
    "hätte"_cp.view(), "gestern", "heute", "morgen", "bestimmt", "vielleicht",
    "natürlich"_cp.view(), "übrigens"_cp.view(), "ähnlich"_cp.view(), "Lösung"_cp.view(),
    "Frage", "Antwort", "Zeit", "Woche", "Jahr", "Tag", "Abend", "früher"_cp.view(),
    "später"_cp.view(), "immer", "nie", "oft", "selten", "genau", "richtig", "falsch",
    "schnell", "langsam", "groß"_cp.view(), "klein", "neue", "alte", "gute", "schöne"_cp.view(),
    "Grüße"_cp.view(), "Straße"_cp.view(), "Stück"_cp.view(), "Bücher"_cp.view(),
    "Kühlschrank"_cp.view(), "Öl"_cp.view(), "Übersicht"_cp.view(), "Ärger"_cp.view(),
    "Vorschlag", "Einstellung", "Konfiguration", "Handbuch", "Datei", "Verzeichnis",
    "Treiber", "Speicher", "Bildschirm", "Tastatur", "Drucker", "Kabel", "Stecker", "Strom",
    "Sicherung", "Version", "kaputt", "repariert", "gekauft", "getauscht", "probiert",
    "gefunden", "gelesen", "geschrieben", "geschickt", "bekommen", "gemacht", "bei", "mit",
    "von", "für"_cp.view(), "über"_cp.view(), "unter", "nach", "vor", "zwischen", "ohne",
    "gegen", "durch", "im", "am", "zum", "zur", "ein", "eine", "einen", "kein", "keine",
    "mein", "dein", "sein", "unser", "es", "man", "sie", "er", "hier", "dort", "so", "wie",
    "was", "warum", "weil", "dass", "ob", "oder", "sehr", "ganz", "etwas", "nichts", "alles",
    "viel", "wenig", "mehr", "Baud", "Zmodem", "Paket", "Nodeliste", "Uplink", "Boss",
};

// Full stop and comma stand here twice, so four of the seven slots go to them and the rarer marks
// come up less often.
constexpr std::uint8_t kPunctuation[] = {'.', ',', '.', ',', '?', '!', ':'};

// With 24 first and 24 last names there are 576 full names for 400 writers. Nothing checks for
// repeats, so two writers may share a name and differ in their address.
constexpr std::string_view kFirstNames[] = {
    "Jürgen"_cp.view(), "Petra", "Uwe", "Günter"_cp.view(), "Heike", "Klaus", "Sabine",
    "Björn"_cp.view(), "Käthe"_cp.view(), "Jörg"_cp.view(), "Monika", "Thomas", "Andrea",
    "Michael", "Birgit", "Frank", "Susanne", "Stefan", "Gisela", "Dirk", "Anke", "Holger",
    "Renate", "Bernd",
};

constexpr std::string_view kLastNames[] = {
    "Müller"_cp.view(), "Schröder"_cp.view(), "Weiß"_cp.view(), "Bäcker"_cp.view(),
    "Köhler"_cp.view(), "Groß"_cp.view(), "Krüger"_cp.view(), "Höfer"_cp.view(),
    "Lange", "Brandt", "Dörfler"_cp.view(), "Schulz", "Hansen", "Petersen", "Jensen",
    "Vogel", "Wagner", "Becker", "Hoffmann", "Schäfer"_cp.view(), "Koch", "Richter",
    "Neumann", "Wolff",
};

constexpr std::string_view kBoxNames[] = {
    "Nordlicht", "Leuchtturm", "Bastelkeller", "Datenhafen", "Rübezahl"_cp.view(),
    "Kaffeeklatsch", "Lötkolben"_cp.view(), "Morsetaste", "Elbblick", "Kombüse"_cp.view(),
    "Sternwarte", "Funkbude", "Dachboden", "Fischkopp", "Schrebergarten", "Zugvogel",
};

constexpr std::string_view kCities[] = {
    "Hamburg", "Kiel", "Lübeck"_cp.view(), "Bremen", "Hannover", "Köln"_cp.view(),
    "München"_cp.view(), "Nürnberg"_cp.view(), "Würzburg"_cp.view(), "Göttingen"_cp.view(),
    "Düsseldorf"_cp.view(), "Münster"_cp.view(), "Osnabrück"_cp.view(), "Flensburg",
    "Rostock", "Leipzig",
};

constexpr std::string_view kEditors[] = {"Brieftaube 1.21", "Federkiel 3.0",
                                         "Schreibstube/2 2.6", "Tintenfass 0.9b"};
constexpr std::string_view kTossers[] = {"Postbote 2.04", "Rohrpost 1.3"};
constexpr std::string_view kGreetings[] = {"Hallo ", "Moin ", "Hi ", "Guten Tag, "};
constexpr std::string_view kClosings[] = {
    "Gruß,"_cp.view(), "Viele Grüße,"_cp.view(), "Tschüß,"_cp.view(), "Bis dann,",
    "Mit freundlichen Grüßen"_cp.view()};

// clang-format on

// A writer of the corpus: where and under which name and program he writes.
struct Person {
  // Zone 2 throughout; point 0 means that the writer sits at the node itself.
  FtnAddress address;
  std::string name;
  // Kept apart from the full name because greetings and closings use it alone.
  std::string firstName;
  std::string origin;
  std::string quotePrefix;  // " JB> "
  // Views an entry of kEditors, which lives as long as the program, so a Person can be moved or
  // copied freely.
  std::string_view editor;
};

Person makePerson(Random& rng) {
  Person person;
  person.address =
      FtnAddress{2, rng.pick(kNets), static_cast<std::uint16_t>(rng.between(1, 4999)), 0};
  // About one writer in seven is a point; the others keep point 0 from the line above.
  if (rng.percent(15)) person.address.point = static_cast<std::uint16_t>(rng.between(1, 99));
  const std::string_view first = rng.pick(kFirstNames);
  const std::string_view last = rng.pick(kLastNames);
  person.firstName = std::string(first);
  person.name = person.firstName + " " + std::string(last);
  person.origin = std::string(rng.pick(kBoxNames)) + "-Box " + std::string(rng.pick(kCities));
  // The initials are single bytes taken from the front of each name. Jürgen Bäcker gives " JB> ",
  // with the leading blank and the blank after the bracket as part of the prefix.
  person.quotePrefix = std::string(" ") + first.front() + last.front() + "> ";
  person.editor = rng.pick(kEditors);
  return person;
}

// Mail from the whole net, with the same few hundred writers that a real echo has.
constexpr std::size_t kPeople = 400;

// State shared by the message builders. The constructor draws the people before anything else uses
// the generator, so a change to kPeople or to the draws in makePerson shifts the whole corpus. The
// builders hold references into `people` while they write a message, so the vector must not grow
// after construction.
struct BenchContext {
  explicit BenchContext(std::uint64_t seed) : rng(seed) {
    people.reserve(kPeople);
    for (std::size_t i = 0; i < kPeople; ++i) people.push_back(makePerson(rng));
  }
  Random rng;
  std::vector<Person> people;
  // Set by writeBenchCorpus before the first message. Echomail headers, SEEN-BY and PATH read
  // these, while netmail takes its addresses from the people instead.
  FtnAddress packetFrom;
  FtnAddress packetTo;
  Bytes footer;                      // the current message's closing lines, reused
  std::string subject;               // the current message's subject, reused
  std::vector<std::uint32_t> nodes;  // net << 16 | node, for SEEN-BY and PATH
};

// Most messages are short; a few are long postings. Short echomail does not get below
// about 400 bytes with its control lines, so the smallest class mostly ends there. The
// shares (in thousandths) give a mean of roughly 600 bytes: the default 200,000 messages
// come to somewhat over 100 MiB, and both limits are reached at about the same time.
struct SizeClass {
  // Thousandths of the messages; the shares in kSizeClasses add up to 1000.
  std::uint32_t share;
  std::uint32_t low;
  std::uint32_t high;
};
constexpr SizeClass kSizeClasses[] = {
    {820, 200, 450}, {150, 450, 1200}, {25, 1200, 4000}, {4, 4000, 16000}, {1, 16000, 61000}};
// The text may pass the drawn size by one line; no message exceeds 60 KB.
constexpr std::size_t kMaxMessageSize = 60 * 1024;

// Walks the classes and takes each share off the roll until the rest falls inside one. A roll of
// 975 leaves 155 after the first class and 5 after the second, which is below 25, so the size
// comes from 1200 to 4000.
std::size_t drawMessageSize(Random& rng) {
  std::uint32_t roll = rng.below(1000);
  for (const SizeClass& size : kSizeClasses) {
    if (roll < size.share) return rng.between(size.low, size.high);
    roll -= size.share;
  }
  // The shares cover the whole roll, so the loop returns first; this value would serve only if an
  // edited table added up to less than 1000.
  return kSizeClasses[0].low;
}

// A date in February or March 2024.
Stamp randomStamp(Random& rng) {
  Stamp stamp;
  // One draw over the 60 days of both months keeps the days evenly spread. Day 28 becomes 29
  // February and day 29 becomes 1 March.
  const int day = static_cast<int>(rng.below(29 + 31));
  // Months count from 0, so 1 is February and 2 is March.
  stamp.month = day < 29 ? 1 : 2;
  stamp.day = day < 29 ? day + 1 : day - 29 + 1;
  stamp.hour = static_cast<int>(rng.below(24));
  stamp.minute = static_cast<int>(rng.below(60));
  stamp.second = static_cast<int>(rng.below(60));
  return stamp;
}

// Leaves its result in ctx.subject, which the message header reads right afterwards. A reply gets
// a freshly drawn topic too, so "Re: " does not point back to a subject used earlier.
void makeSubject(BenchContext& ctx, bool reply) {
  ctx.subject.clear();
  if (reply) ctx.subject = "Re: ";
  ctx.subject += ctx.rng.pick(kTopics);
}

// One line of 50 to 75 characters of words, behind the quote prefix if there is one.
void appendProseLine(Bytes& out, Random& rng, std::string_view prefix) {
  // Width is measured from here, so the quote prefix counts towards it and quoted lines hold fewer
  // words.
  const std::size_t start = out.size();
  appendText(out, prefix);
  const std::size_t width = rng.between(50, 75);
  // The length is tested before a word is added, so the last word may cross the width. At width 70
  // with 69 characters written, a blank, a 13-letter word and a punctuation mark end the line at
  // 84.
  for (bool first = true; out.size() - start < width; first = false) {
    if (!first) out.push_back(' ');
    appendText(out, rng.pick(kWords));
    if (rng.percent(10)) out.push_back(rng.pick(kPunctuation));
  }
  out.push_back(kCr);
}

// Paragraphs until the output reaches `end` (at least one line). A reply opens with a
// quote of what it answers and quotes again now and then.
void appendBody(Bytes& out, Random& rng, std::size_t end, std::string_view quotePrefix) {
  bool opening = true;
  // The test stands at the end because `end` may already lie behind the output, as when bodyEnd
  // finds no room; the message still gets a paragraph then. `end` is a position in the buffer, not
  // a length.
  do {
    // An empty prefix marks a message that is no reply, and it never quotes. For a reply the first
    // round quotes without a draw, later rounds in 45 of 100 cases.
    if (!quotePrefix.empty() && (opening || rng.percent(45))) {
      opening = false;
      for (std::uint32_t n = rng.between(1, 6); n > 0; --n) {
        appendProseLine(out, rng, quotePrefix);
        if (out.size() >= end) break;
      }
      out.push_back(kCr);
    }
    // The size is tested after the line is written, so a plain line follows even when the quote
    // above has already reached `end`. A reply therefore never consists of quotes alone.
    for (std::uint32_t n = rng.between(2, 7); n > 0; --n) {
      appendProseLine(out, rng, {});
      if (out.size() >= end) break;
    }
    out.push_back(kCr);
  } while (out.size() < end);
}

void appendGreeting(Bytes& out, Random& rng, const Person* addressee) {
  // A null addressee stands for a message to everybody; netmail always passes a person.
  if (addressee == nullptr) {
    appendLine(out, "Hallo Allerseits,");
  } else {
    appendText(out, rng.pick(kGreetings));
    appendText(out, addressee->firstName);
    appendLine(out, rng.percent(50) ? "!" : ",");
  }
  out.push_back(kCr);
}

// Room that the closing lines take after the body; the body stops short of it.
constexpr std::size_t kClosingReserve = 40;

// The longest case is "Mit freundlichen Grüßen" (23), a first name of seven letters and three line
// ends, 33 bytes in all, which stays within kClosingReserve. A longer closing or name needs a
// larger reserve.
void appendClosing(Bytes& out, Random& rng, const Person& writer) {
  appendLine(out, rng.pick(kClosings));
  appendLine(out, writer.firstName);
  out.push_back(kCr);
}

// Where the body has to stop so that body, closing and footer come to `size` bytes.
std::size_t bodyEnd(std::size_t start, std::size_t size, std::size_t footerSize) {
  // `start` is where the message header begins, so header and control lines count against the size
  // as well.
  const std::size_t end = start + size;
  const std::size_t reserved = footerSize + kClosingReserve;
  // With start 1000, size 500 and a footer of 200 bytes the body stops at 1260. With size 200 and
  // the same footer nothing is left, and the result is 1000. Comparing the sums first keeps the
  // unsigned subtraction from landing before the message or wrapping round.
  return end > start + reserved ? end - reserved : start;
}

// Net in the upper half makes a plain numeric sort order by net and then by node: 2426/100 becomes
// 0x097A0064. Zone and point are dropped, so a point and its node share one key.
std::uint32_t nodeKey(const FtnAddress& address) {
  return static_cast<std::uint32_t>(address.net) << 16 | address.node;
}

void appendNodeLines(Bytes& out, std::string_view prefix, const std::vector<std::uint32_t>& nodes) {
  NetNodeLineWriter writer(out, prefix);
  for (std::uint32_t key : nodes) {
    writer.add(static_cast<std::uint16_t>(key >> 16), static_cast<std::uint16_t>(key & 0xFFFF));
  }
}

// Tear line, origin line, SEEN-BY of the systems the echo reached (sorted, as tossers
// write them), and the PATH it took: writer's node, a hub or two, the packet's sender.
void makeEchomailFooter(BenchContext& ctx, const Person& writer) {
  Bytes& footer = ctx.footer;
  // Clearing keeps the capacity, so the buffer is not allocated anew for each message.
  footer.clear();
  appendOrigin(footer, writer.editor, writer.origin, writer.address);
  std::vector<std::uint32_t>& nodes = ctx.nodes;
  // With the default options sender 2:2426/1000.7 and receiver 2:2426/1000 yield the same key
  // here; the pass over duplicates below leaves one of them.
  nodes.assign({nodeKey(writer.address), nodeKey(ctx.packetFrom), nodeKey(ctx.packetTo)});
  // Most echoes reach a dozen systems or less; the big national ones reach many more.
  const std::uint32_t seenBy =
      ctx.rng.percent(85) ? ctx.rng.between(1, 10) : ctx.rng.between(11, 40);
  for (std::uint32_t n = seenBy; n > 0; --n) {
    nodes.push_back(nodeKey(ctx.rng.pick(ctx.people).address));
  }
  // std::unique drops only equal neighbours, so the sort has to come first. It also brings
  // together people drawn twice and points of the same node.
  std::sort(nodes.begin(), nodes.end());
  nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
  appendNodeLines(footer, "SEEN-BY:", nodes);
  // The list is reused for PATH, which is neither sorted nor freed of repeats, because its order
  // is the route. SEEN-BY has to be written before this point.
  nodes.assign({nodeKey(writer.address)});
  for (std::uint32_t n = ctx.rng.between(0, 2); n > 0; --n) {
    nodes.push_back(nodeKey(ctx.rng.pick(ctx.people).address));
  }
  nodes.push_back(nodeKey(ctx.packetFrom));
  // PATH is a control line and needs the kludge byte in front; SEEN-BY above goes without it.
  footer.push_back(kKludge);
  appendNodeLines(footer, "PATH:", nodes);
}

void appendBenchEchomail(Bytes& out, BenchContext& ctx, std::size_t size) {
  Random& rng = ctx.rng;
  const std::size_t start = out.size();
  // A reference into ctx.people, valid because the vector stays as it is while messages are
  // written.
  const Person& writer = rng.pick(ctx.people);
  const Person* addressee = rng.percent(55) ? &rng.pick(ctx.people) : nullptr;
  // `reply` implies an addressee, which is what makes the dereferences for REPLY and the quote
  // prefix below valid.
  const bool reply = addressee != nullptr && rng.percent(70);
  makeSubject(ctx, reply);
  // Echomail headers carry the two ends of the packet, not the writer's address; that one appears
  // in MSGID and in the origin line.
  appendMessageHeader(out,
                      {ctx.packetFrom, ctx.packetTo, 0, ftsDateField(randomStamp(rng)),
                       addressee != nullptr ? addressee->name : "Alle", writer.name, ctx.subject});
  appendText(out, "AREA:");
  appendLine(out, rng.pick(kAreas));
  appendMsgid(out, "MSGID:", writer.address, static_cast<std::uint32_t>(rng.next()));
  // The serial is a fresh random number, so a REPLY names no particular message of the corpus.
  if (reply) appendMsgid(out, "REPLY:", addressee->address, static_cast<std::uint32_t>(rng.next()));
  appendKludge(out, "PID: ", writer.editor);
  // About four in ten messages go without the charset line, although their words come from the
  // same tables.
  if (rng.percent(60)) appendKludge(out, "CHRS: ", "IBMPC 2");
  // Built here but appended at the end, because bodyEnd needs the footer's size before the body is
  // written.
  makeEchomailFooter(ctx, writer);
  appendGreeting(out, rng, addressee);
  appendBody(out, rng, bodyEnd(start, size, ctx.footer.size()),
             reply ? std::string_view(addressee->quotePrefix) : std::string_view());
  appendClosing(out, rng, writer);
  out.insert(out.end(), ctx.footer.begin(), ctx.footer.end());
  // A zero byte ends the message text in the packet, so no text before it may contain one.
  out.push_back(0);
}

// "Via 2:2426/100 @20240315.081502.UTC Postbote 2.04": one per system that routed it.
void appendVia(Bytes& out, const FtnAddress& system, const Stamp& stamp, std::string_view tosser) {
  out.push_back(kKludge);
  appendText(out, "Via ");
  appendNodeAddress(out, system);
  appendText(out, " @");
  appendDecimal(out, static_cast<std::uint32_t>(stamp.year));
  // The stored month counts from 0, hence the one added: month 2 and day 15 come out as "0315".
  for (int value : {stamp.month + 1, stamp.day}) appendTwoDigits(out, value);
  out.push_back('.');
  for (int value : {stamp.hour, stamp.minute, stamp.second}) appendTwoDigits(out, value);
  appendText(out, ".UTC ");
  appendLine(out, tosser);
}

void makeNetmailFooter(BenchContext& ctx, const Person& writer, const Stamp& written) {
  Bytes& footer = ctx.footer;
  footer.clear();
  if (ctx.rng.percent(50)) {
    appendText(footer, "--- ");
    appendLine(footer, writer.editor);
  }
  // The first Via belongs to the writer's own system, then come the systems drawn for the route.
  // They share the writing time, so the trail shows an order but no travel time.
  appendVia(footer, writer.address, written, ctx.rng.pick(kTossers));
  for (std::uint32_t n = ctx.rng.between(0, 2); n > 0; --n) {
    appendVia(footer, ctx.rng.pick(ctx.people).address, written, ctx.rng.pick(kTossers));
  }
}

void appendBenchNetmail(Bytes& out, BenchContext& ctx, std::size_t size) {
  Random& rng = ctx.rng;
  const std::size_t start = out.size();
  const Person& writer = rng.pick(ctx.people);
  const Person& addressee = rng.pick(ctx.people);
  const bool reply = rng.percent(40);
  // Kept in a variable because the header date and the Via lines must show the same moment.
  const Stamp written = randomStamp(rng);
  makeSubject(ctx, reply);
  const std::uint16_t attribute = rng.percent(5) ? kAttrPrivate | kAttrCrash : kAttrPrivate;
  // Unlike echomail, netmail names writer and recipient in the header, whichever systems the
  // packet travels between.
  appendMessageHeader(out, {writer.address, addressee.address, attribute, ftsDateField(written),
                            addressee.name, writer.name, ctx.subject});
  appendNetmailAddressing(out, writer.address, addressee.address);
  appendMsgid(out, "MSGID:", writer.address, static_cast<std::uint32_t>(rng.next()));
  if (reply) appendMsgid(out, "REPLY:", addressee.address, static_cast<std::uint32_t>(rng.next()));
  appendKludge(out, "PID: ", writer.editor);
  makeNetmailFooter(ctx, writer, written);
  appendGreeting(out, rng, &addressee);
  appendBody(out, rng, bodyEnd(start, size, ctx.footer.size()),
             reply ? std::string_view(addressee.quotePrefix) : std::string_view());
  appendClosing(out, rng, writer);
  out.insert(out.end(), ctx.footer.begin(), ctx.footer.end());
  out.push_back(0);
}

constexpr std::uint32_t kNetmailPercent = 10;
constexpr std::uint32_t kMinPacketSize = 200 * 1024;
// The drawn size is a mark to pass, not a cap: a packet ends after the message that crosses it, so
// it can exceed this value by most of one message.
constexpr std::uint32_t kMaxPacketSize = 600 * 1024;

// 0x10000001.PKT, 0x10000002.PKT, ...: 8.3 names as mailers give them.
std::string benchPacketName(std::uint64_t index) {
  std::array<char, 16> name{};
  // The mask keeps the number to eight hex digits, so the name stays in 8.3 form and, with its
  // ending and the closing zero, takes 13 of the 16 bytes. Index 26 gives 1000001A.PKT.
  std::snprintf(name.data(), name.size(), "%08llX.PKT",
                static_cast<unsigned long long>((0x10000000 + index) & 0xFFFFFFFF));
  return std::string(name.data());
}

PacketPlan benchPacketPlan(const BenchOptions& options, std::uint64_t index) {
  PacketPlan plan;
  plan.type = PacketType::kType2Plus;
  plan.origin = options.from;
  plan.destination = options.to;
  // One packet a minute from 1 April 2024 on, as a busy uplink would send them.
  plan.stamp.month = 3;
  // Index 1500 is one day and 60 minutes on, which gives 2 April, 01:00. The remainder by 28 keeps
  // the day valid; after 40320 packets the dates start over.
  plan.stamp.day = static_cast<int>(1 + index / 1440 % 28);
  plan.stamp.hour = static_cast<int>(index / 60 % 24);
  plan.stamp.minute = static_cast<int>(index % 60);
  return plan;
}

// Both limits must be met, so the later one decides. With both at zero the corpus is complete at
// once and no packet is written.
[[nodiscard]] bool corpusComplete(const BenchOptions& options, const CorpusTotals& totals) {
  return totals.bytes >= options.megabytes * 1024 * 1024 && totals.messages >= options.messages;
}

// Fills one packet up to a size of a few hundred kilobytes, or less when the corpus is
// complete before that; `totals` counts the messages as they go in.
void fillBenchPacket(Bytes& packet, BenchContext& ctx, const BenchOptions& options,
                     CorpusTotals& totals) {
  const std::size_t packetSize = ctx.rng.between(kMinPacketSize, kMaxPacketSize);
  const std::uint64_t bytesBefore = totals.bytes;  // the packets written before this one
  // At least one message goes in per packet, which ensures that the caller's loop moves forward.
  do {
    const std::size_t size = drawMessageSize(ctx.rng);
    if (ctx.rng.percent(kNetmailPercent)) {
      appendBenchNetmail(packet, ctx, size);
    } else {
      appendBenchEchomail(packet, ctx, size);
    }
    totals.messages += 1;
    // Computed afresh from the size before this packet, so nothing is counted twice. The end
    // marker is included ahead of time, which lets corpusComplete judge the file as it will be
    // written.
    totals.bytes = bytesBefore + packet.size() + kPacketEndSize;
  } while (packet.size() < packetSize && !corpusComplete(options, totals));
}

}  // namespace

int writeBenchCorpus(const BenchOptions& options) {
  if (!preparePacketDirectory(options.directory)) return kExitFailed;
  BenchContext ctx(options.seed);
  ctx.packetFrom = options.from;
  ctx.packetTo = options.to;
  Bytes packet;
  // Room for the largest drawn packet plus the message that crosses the mark, with another message
  // to spare, so the buffer need not grow during the run.
  packet.reserve(kMaxPacketSize + 2 * kMaxMessageSize);
  CorpusTotals totals;
  while (!corpusComplete(options, totals)) {
    const PacketPlan plan = benchPacketPlan(options, totals.packets);
    startPacket(packet, plan);
    const std::uint64_t bytesBefore = totals.bytes;
    fillBenchPacket(packet, ctx, options, totals);
    endPacket(packet);
    // Replaces the running figure from fillBenchPacket with the size of the finished packet.
    totals.bytes = bytesBefore + packet.size();
    // Names count from 1 while the plan's minutes count from 0. On failure the run stops without
    // printing totals, and packets written earlier stay where they are.
    if (!writePacketFile(options.directory, benchPacketName(totals.packets + 1), packet)) {
      return kExitFailed;
    }
    // Raised only after the file is written; the count gives the next packet both its date and its
    // name.
    totals.packets += 1;
  }
  printTotals(totals);
  return kExitOk;
}

}  // namespace corpus
