/*
 * Serves the text commands of one request from the index in the user's directory and the text
 * files beside it. listOrStoreText reads the index, counts the user's records against the limit
 * and hands a new text to storeText; deleteOrSendText walks the same index and acts on the records
 * that chosen accepts and textPath allows. Records of other owners are skipped but carried along
 * whenever the index is rewritten. Index and texts are separate files, so the order of the writes
 * decides what a failure leaves behind.
 */
#include "sievix/robot/text_commands.h"

#include <optional>
#include <string>
#include <vector>

#include "common/cp437.h"
#include "common/text.h"
#include "sievix/robot/text_store.h"
#include "sievix/runtime/confinement.h"

using namespace ftn::literals;

namespace sievix {

namespace {

// Gives both the owner written into a new record and the one ownedByUser compares with; a change
// of its form would cut users off from texts already stored.
std::string ownerOf(const Session& session) {
  return ftn::textOwnerOf(session.request.userAddress);
}

bool ownedByUser(const TextStoreRecord& record, const Session& session) {
  return ftn::fieldText(record.owner) == ownerOf(session);
}

// Joins without adding a separator, so the user directory must already end in one.
std::string storePath(const Session& session, std::string_view name) {
  return session.request.userDirectory + std::string(name);
}

// Where a text of the name lies, when the user may use it so; a refusal is written into
// the reply and the log.
std::optional<std::string> textPath(Session& session, std::string_view name, FileUse use) {
  Resolution resolved = resolveUserFile(session.robot.confinement, session.user, name, use);
  if (resolved.allowed()) return std::move(resolved.path);
  sayAndLog(session, refusalLine(name, resolved.refusal, 0));
  return std::nullopt;
}

void reportIndexNotWritten(Session& session) {
  logMessage(session.robot.log, LogClass::kError,
             ftn::formatText("Kann Datei %s nicht erstellen!",
                             storePath(session, kTextIndexName).c_str()));
}

// %TEXT NEU after the count: the name is checked, the record goes into the index, then the
// text is created; a text that cannot be created takes its record back out.
BlockEnd storeText(Session& session, std::string_view line, std::size_t position,
                   std::vector<TextStoreRecord> records, int& remaining) {
  RobotFiles& files = session.robot.files;
  std::string name = textNameOf(commandArgument(line, session.request.textLimit));
  if (!isAcceptableTextName(name, session.reservedNames)) {
    sayAndLog(session, ftn::formatText("! Ungültiger Dateiname: '%s'"_cp.c_str(), name.c_str()));
    return {position, false};
  }
  std::optional<std::string> path = textPath(session, name, FileUse::kCreate);
  if (!path) return {position, false};
  // Asks for the file, not for a record: a file that the index does not know blocks the name too.
  if (files.exists(*path)) {
    std::string text = ftn::formatText(
        "Eine Datei des Namens '%s' existiert schon.\r\nBitte wählen Sie einen anderen Dateinamen."_cp
            .c_str(),
        path->c_str());
    say(session, text + "\r\n");
    logMessage(session.robot.log, LogClass::kError, text);
    return {position, false};
  }
  std::string index = storePath(session, kTextIndexName);
  // Encoded before the new record is added, because this is what a failed create puts back. The
  // records are a copy, so the caller's list stays as it was read.
  std::string before = encodeTextStore(records);
  records.push_back(makeTextStoreRecord(ownerOf(session), name));
  if (files.replace(index, encodeTextStore(records)) != FileWrite::kWritten) {
    reportIndexNotWritten(session);
    return {position, false};
  }
  std::string text;
  // Only success returns the end of the block; each refusal or failure in this function gives back
  // the position it was called with.
  BlockEnd end = copyTextBlock(session.request.body, position, text, BlockMode::kText);
  if (files.create(*path, text) != FileWrite::kWritten) {
    // When there was no index before, this leaves one encoded from an empty record list instead of
    // removing the file.
    static_cast<void>(files.replace(index, before));
    sayAndLog(session, cannotOpen(*path));
    return {position, false};
  }
  say(session, ftn::formatText("Der Text wurde als %s gespeichert.\n", name.c_str()));
  remaining -= 1;
  return end;
}

void deleteStoredText(Session& session, const std::string& path, std::string_view name) {
  std::string shown(name);
  if (!session.robot.files.remove(path)) {
    logMessage(session.robot.log, LogClass::kError,
               ftn::formatText("Kann Datei %s nicht löschen!"_cp.c_str(), path.c_str()));
  }
  std::string text = ftn::formatText("Datei %s geloescht.", shown.c_str());
  logMessage(session.robot.log, LogClass::kProgress, text);
  say(session, text);
}

// Whether a record is the user's text of the requested name; a name that no text may take
// (left by a damaged or foreign program) is never followed.
bool chosen(const Session& session, const TextStoreRecord& record, std::string_view requested) {
  std::string_view name = ftn::fieldText(record.name);
  return ownedByUser(record, session) && ftn::equalsNoCase(name, requested) &&
         isAcceptableTextName(name, session.reservedNames);
}

}  // namespace

BlockEnd listOrStoreText(Session& session, std::string_view line, std::size_t position,
                         bool store) {
  // Starts at the limit and loses one for each record of the user: a limit of 5 with 3 texts
  // leaves 2, and storing one more makes it 1.
  int remaining = session.request.textLimit;
  std::vector<TextStoreRecord> records;
  StoreRead read = readTextStore(session.robot.files, session.request.userDirectory, records);
  if (read == StoreRead::kOk) {
    if (!store) {
      say(session,
          "Verfügbare Dateien für Write-Funktion:\r\n--------------------------------------\r\n"_cp
              .view());
    }
    for (const TextStoreRecord& record : records) {
      if (!ownedByUser(record, session)) continue;
      remaining -= 1;
      if (!store) say(session, std::string(ftn::fieldText(record.name)) + "\r\n");
    }
  }
  if (!store) say(session, "\r\n");
  session.outcome |= kContentSent;
  // Reached when listing as well, so a user with a full store sees his texts first and then this
  // notice.
  if (remaining < 1) {
    say(session,
        "Sie dürfen leider keine weiteren Texte mehr speichern.\r\nLöschen Sie zunächst einen alten Text."_cp
            .view());
    return {position, false};
  }
  BlockEnd end{position, false};
  // A missing index counts as an empty store, and the first text creates it. An unreadable one
  // ends the command here, since a new index would drop the records that could not be read.
  if (store && read == StoreRead::kFailed) {
    reportIndexNotWritten(session);
  } else if (store) {
    end = storeText(session, line, position, records, remaining);
  }
  say(session,
      ftn::formatText("Sie können noch %i weitere Texte speichern."_cp.c_str(), remaining));
  return end;
}

void deleteOrSendText(Session& session, std::string_view line, bool remove) {
  std::string requested(commandArgument(line, session.request.textLimit));
  std::vector<TextStoreRecord> records;
  // Gathers the records that stay: those of other owners, those with other names and those the
  // confinement policy refuses.
  std::vector<TextStoreRecord> kept;
  bool selected = false;
  if (readTextStore(session.robot.files, session.request.userDirectory, records) ==
      StoreRead::kOk) {
    for (const TextStoreRecord& record : records) {
      std::string_view name = ftn::fieldText(record.name);
      std::optional<std::string> path;
      // The name from the record is resolved, not the one typed, and only after chosen has
      // accepted it. Deleting asks for the same read access as sending.
      if (chosen(session, record, requested)) path = textPath(session, name, FileUse::kRead);
      if (!path) {
        kept.push_back(record);
        continue;
      }
      selected = true;
      if (remove) {
        deleteStoredText(session, *path, name);
      } else {
        sendFile(session, *path, name);
      }
    }
  }
  // Written once after the loop, so several matching records leave in one rewrite; sending, or a
  // name that matched nothing, leaves the index alone.
  if (remove && selected &&
      session.robot.files.replace(storePath(session, kTextIndexName), encodeTextStore(kept)) !=
          FileWrite::kWritten) {
    reportIndexNotWritten(session);
  }
  if (!selected) say(session, cannotOpen(requested));
  session.outcome |= kContentSent;
}

}  // namespace sievix
