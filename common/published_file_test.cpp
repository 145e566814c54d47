/*
 * Checks the way from a temporary name to a final one on files in a temporary directory. The cases
 * cover replacing, refusing a taken name, dropping, keeping for a later step and the reported
 * causes. They look at the returned result as well as at what the directory holds afterwards.
 */
#include "common/published_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/test_support.h"

namespace ftn {
namespace {

using testing_support::TempDir;

TEST(PendingFile, ReplacesOrAddsOnlyWhenWhole) {
  TempDir dir;
  testing_support::writeFile(dir / "A.TXT", "alt");
  PublishResult result;
  PendingFile file = PendingFile::create(dir / "A.TMP", result);
  ASSERT_TRUE(result.ok());
  file.write("neu ");
  file.write("und ganz");
  // Two writes are done, yet the target still has its old content: nothing touches it before
  // replace.
  EXPECT_EQ(testing_support::readFile(dir / "A.TXT"), "alt");
  EXPECT_TRUE(file.replace(dir / "A.TXT", DirectorySync::kYes).ok());
  EXPECT_EQ(testing_support::readFile(dir / "A.TXT"), "neu und ganz");

  PendingFile again = PendingFile::create(dir / "B.TMP", result);
  again.write("zweite");
  PublishResult taken = again.publishNew(dir / "A.TXT");
  EXPECT_EQ(taken.failed, PublishStep::kExists);
  EXPECT_EQ(publishFailureText(taken), "Name schon vergeben");
  EXPECT_EQ(testing_support::readFile(dir / "A.TXT"), "neu und ganz");
  // A single entry shows that both temporary names are gone, A.TMP by the rename and B.TMP by the
  // refused publishNew.
  EXPECT_EQ(testing_support::listDirectory(dir.path()), std::vector<std::string>{"A.TXT"});
}

TEST(PendingFile, WhatIsNotPublishedGoesAndKeptFilesWaitForTheirStep) {
  TempDir dir;
  PublishResult result;
  {
    PendingFile dropped = PendingFile::create(dir / "X.TMP", result);
    dropped.write("halb");
  }
  // The object left its scope neither published nor kept, so its destructor removed X.TMP.
  EXPECT_EQ(testing_support::listDirectory(dir.path()), std::vector<std::string>{});
  PendingFile kept = PendingFile::create(dir / "Y.TMP", result);
  kept.write("wartet");
  ASSERT_TRUE(kept.keep().ok());
  EXPECT_TRUE(testing_support::exists(dir / "Y.TMP"));
  EXPECT_TRUE(publishKept(dir / "Y.TMP", dir / "Y.TXT", false).ok());
  // Repeated after it was done: the temporary file is gone.
  EXPECT_EQ(publishKept(dir / "Y.TMP", dir / "Y.TXT", false).failed, PublishStep::kMissing);
  EXPECT_EQ(testing_support::readFile(dir / "Y.TXT"), "wartet");
}

TEST(PendingFile, FailuresKeepTheirCause) {
  TempDir dir;
  PublishResult result;
  PendingFile missing = PendingFile::create(dir / "fehlt/X.TMP", result);
  EXPECT_EQ(result.failed, PublishStep::kCreate);
  EXPECT_EQ(publishFailureText(result), "Datei oder Verzeichnis nicht vorhanden");
  // 100 bytes meet a limit of 10. Whether the write, the sync or the close notices it, the step is
  // kWrite. The checks are folded into one exit code, 0 when they all hold, and \x84 is the CP437
  // byte of ä.
  int exitCode = testing_support::withFileSizeLimit(10, [&dir]() {
    PublishResult created;
    PendingFile full = PendingFile::create(dir / "VOLL.TMP", created);
    full.write(std::string(100, 'x'));
    PublishResult published = full.replace(dir / "VOLL.TXT");
    bool right = published.failed == PublishStep::kWrite &&
                 publishFailureText(published) == "Datentr\x84ger voll" &&
                 !testing_support::exists(dir / "VOLL.TMP") &&
                 !testing_support::exists(dir / "VOLL.TXT");
    return right ? 0 : 1;
  });
  EXPECT_EQ(exitCode, 0);
}

}  // namespace
}  // namespace ftn
