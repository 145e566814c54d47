/*
 * Checks file access, locking, renaming, file identity, modification times and path handling
 * against a real file system. Tests that need files make them in a TempDir of their own. Those
 * that write through a File close it before comparing the contents on disk, because bytes may
 * still wait in its buffer. Locks are also tested across processes, since POSIX record locks do
 * not conflict within one process: LockHolder forks a child that holds a lock against File::open,
 * and inChildProcess tries to take one against a File held here.
 */
#include "platform/platform.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/test_support.h"

namespace platform {
namespace {

using testing_support::TempDir;

// Reads from the current position, not from the start, and stops at the first negative result.
// That alone does not tell the end of the file from an error, so callers check atEnd() or failed()
// where it matters.
std::string readAll(File& file) {
  std::string text;
  for (int byte = file.readByte(); byte >= 0; byte = file.readByte()) {
    text += static_cast<char>(byte);
  }
  return text;
}

TEST(File, WritesReadsAndSeeksThroughItsBuffer) {
  TempDir dir;
  const std::string path = dir / "f.bin";
  File out = File::open(path, OpenMode::kCreate);
  ASSERT_TRUE(out.isOpen());
  std::string big(200 * 1024, 'x');  // more than the buffer holds
  EXPECT_TRUE(out.write("head"));
  EXPECT_EQ(out.tell(), 4);  // counted while it still waits in the buffer
  EXPECT_TRUE(out.write(big));
  EXPECT_EQ(out.tell(), static_cast<std::int64_t>(4 + big.size()));
  EXPECT_TRUE(out.seek(0));
  EXPECT_TRUE(out.write("HEAD"));
  // Overwriting the first four bytes adds nothing: the size stays 4 + 204800 = 204804, including
  // what is still buffered.
  EXPECT_EQ(out.size(), static_cast<std::int64_t>(4 + big.size()));
  EXPECT_TRUE(out.close());
  EXPECT_EQ(testing_support::readFile(path), "HEAD" + big);

  File in = File::open(path, OpenMode::kRead);
  char block[6] = {};
  EXPECT_EQ(in.read(block, 6), 6u);
  EXPECT_EQ(std::string(block, 6), "HEADxx");
  EXPECT_EQ(in.tell(), 6);
  // From position 6 back to 3, the last byte of "HEAD". Reading it leaves the position at 4, so
  // exactly the run of 'x' remains.
  EXPECT_TRUE(in.seekRelative(-3));
  EXPECT_EQ(in.readByte(), 'D');
  EXPECT_EQ(readAll(in).size(), big.size());
  EXPECT_TRUE(in.atEnd());
  EXPECT_FALSE(in.failed());
  EXPECT_EQ(in.read(block, 1), 0u);
  EXPECT_TRUE(in.seek(1));  // a seek starts reading again
  EXPECT_FALSE(in.atEnd());
  EXPECT_EQ(in.readByte(), 'E');
}

TEST(File, ReadingAndWritingTakeTurnsInOneFile) {
  TempDir dir;
  const std::string path = dir / "f.txt";
  testing_support::writeFile(path, "abcdef");
  File file = File::open(path, OpenMode::kReadWrite);
  EXPECT_EQ(file.readByte(), 'a');
  EXPECT_EQ(file.readByte(), 'b');
  EXPECT_TRUE(file.write("XY"));  // at the reading position, not behind what was read ahead
  // Two bytes were read and two written, so the position is 4, where 'e' stands.
  EXPECT_EQ(file.readByte(), 'e');
  EXPECT_TRUE(file.close());
  EXPECT_EQ(testing_support::readFile(path), "abXYef");
}

TEST(File, AppendWritesAtTheEndAndCreateNewNeverReplaces) {
  TempDir dir;
  const std::string path = dir / "log";
  // The file is opened anew for each text, so the second write must find the end by itself.
  for (const char* text : {"one", "two"}) {
    File file = File::open(path, OpenMode::kAppend);
    EXPECT_TRUE(file.write(text));
    EXPECT_TRUE(file.close());
  }
  EXPECT_EQ(testing_support::readFile(path), "onetwo");
  EXPECT_FALSE(File::open(path, OpenMode::kCreateNew).isOpen());
  EXPECT_EQ(testing_support::readFile(path), "onetwo");
  EXPECT_TRUE(File::open(dir / "new", OpenMode::kCreateNew).isOpen());
}

TEST(File, FromMemoryReadsAndSeeksWithoutADisk) {
  const std::vector<std::uint8_t> bytes = {'a', 'b', 'c'};
  File file = File::fromMemory(bytes);
  EXPECT_EQ(file.size(), 3);
  EXPECT_EQ(readAll(file), "abc");
  EXPECT_TRUE(file.atEnd());
  EXPECT_TRUE(file.seek(1));
  EXPECT_EQ(file.tell(), 1);
  EXPECT_EQ(readAll(file), "bc");
  EXPECT_FALSE(file.write("x"));
  // An empty memory file still counts as open; its first read would simply be at the end.
  EXPECT_TRUE(File::fromMemory({}).isOpen());
}

TEST(File, TruncateCutsOffAFailedWriteAndTheFileGoesOn) {
  TempDir dir;
  const std::string path = dir / "copies.pkt";
  // A file size limit makes the disk "full" at 100 bytes.
  int result = testing_support::withFileSizeLimit(100, [&] {
    // Each step returns its own number, so a failing result names the step that went wrong; 0
    // means all passed.
    File file = File::open(path, OpenMode::kCreate);
    if (!file.write(std::string(60, 'a')) || !file.flush()) return 2;
    // The write succeeds because it only fills the buffer. The flush would bring the file to 120
    // bytes, past the limit of 100, so at most 40 of the 'b's can reach the disk.
    if (!file.write(std::string(60, 'b')) || file.flush()) return 3;  // cannot be written whole
    if (!file.failed()) return 4;
    // Cutting back to 60 removes any 'b's that got through and clears the failed state. The next
    // write then lands at offset 60, for 70 bytes in the end.
    if (!file.truncate(60) || file.failed()) return 5;
    if (!file.write(std::string(10, 'c')) || !file.close()) return 6;
    return 0;
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(testing_support::readFile(path), std::string(60, 'a') + std::string(10, 'c'));
}

TEST(File, CloseReportsAWriteThatFailedEarlier) {
  // Linux lets this device be opened but answers every write with "no space left", so the error
  // appears only when the buffer is flushed.
  File full = File::open("/dev/full", OpenMode::kReadWrite);
  ASSERT_TRUE(full.isOpen());
  EXPECT_TRUE(full.write("x"));
  EXPECT_FALSE(full.flush());
  EXPECT_TRUE(full.failed());
  EXPECT_FALSE(full.close());
}

// A process that holds a lock on a file until the test lets it go.
class LockHolder {
 public:
  // kind: 'f' flock, 'l' lockf (a record lock for writing), 'r' fcntl record lock for reading.
  LockHolder(const std::string& path, char kind) {
    // The child reports through this pipe whether it got the lock; release_ later tells it to end.
    int ready[2];
    EXPECT_EQ(::pipe(ready), 0);
    EXPECT_EQ(::pipe(release_), 0);
    child_ = ::fork();
    if (child_ == 0) {
      ::close(ready[0]);
      ::close(release_[1]);
      // A lockf lock needs a descriptor open for writing and a read lock one open for reading;
      // flock accepts either.
      int descriptor = ::open(path.c_str(), kind == 'r' ? O_RDONLY : O_RDWR);
      bool locked = false;
      if (kind == 'f') locked = ::flock(descriptor, LOCK_EX) == 0;
      if (kind == 'l') locked = ::lockf(descriptor, F_LOCK, 0) == 0;
      if (kind == 'r') {
        // The zeroed start and length mean the whole file, however long it grows.
        struct flock lock {};
        lock.l_type = F_RDLCK;
        lock.l_whence = SEEK_SET;
        locked = ::fcntl(descriptor, F_SETLK, &lock) == 0;
      }
      char answer = locked ? 'y' : 'n';
      static_cast<void>(::write(ready[1], &answer, 1));
      char ignored;
      // Blocks until the parent closes its writing end. The child had to close its own copy of
      // that end first, or this read would never see the end of the pipe.
      static_cast<void>(::read(release_[0], &ignored, 1));
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release_[0]);
    char answer = 'n';
    // Waits for the child's answer, so the lock is in place before the constructor returns. Should
    // the child die first, the read gives 0 and the answer stays 'n'.
    EXPECT_EQ(::read(ready[0], &answer, 1), 1);
    EXPECT_EQ(answer, 'y');
    ::close(ready[0]);
  }
  // Closing the pipe wakes the child, and waiting for its exit makes sure the lock is gone before
  // the test opens the file again.
  ~LockHolder() {
    ::close(release_[1]);
    ::waitpid(child_, nullptr, 0);
  }
  // A copy would close the same pipe and wait for the same child twice.
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

 private:
  pid_t child_ = -1;
  int release_[2] = {-1, -1};
};

TEST(File, ReadExclusiveLeavesAFileThatAnyKindOfLockHolds) {
  TempDir dir;
  const std::string path = dir / "X.PKT";
  testing_support::writeFile(path, "packet");
  for (char kind : {'f', 'l', 'r'}) {
    SCOPED_TRACE(std::string("lock kind ") + kind);
    {
      LockHolder holder(path, kind);
      EXPECT_FALSE(File::open(path, OpenMode::kReadExclusive).isOpen());
    }
    File held = File::open(path, OpenMode::kReadExclusive);
    EXPECT_TRUE(held.isOpen());
    EXPECT_EQ(readAll(held), "packet");
  }
}

TEST(File, AFileHeldExclusivelyRefusesOtherProgramsLocks) {
  TempDir dir;
  const std::string path = dir / "X.PKT";
  testing_support::writeFile(path, "packet");
  File held = File::open(path, OpenMode::kReadExclusive);
  ASSERT_TRUE(held.isOpen());
  // Another open of this process counts as another holder for the whole-file lock.
  EXPECT_FALSE(File::open(path, OpenMode::kReadExclusive).isOpen());
  // Running after the refused second open, this also shows that the refusal did not cost the first
  // File its lock.
  int recordLock = testing_support::inChildProcess([&] {
    int descriptor = ::open(path.c_str(), O_RDWR);
    return ::lockf(descriptor, F_TLOCK, 0) == 0 ? 1 : 0;
  });
  EXPECT_EQ(recordLock, 0);
  int fileLock = testing_support::inChildProcess([&] {
    int descriptor = ::open(path.c_str(), O_RDONLY);
    return ::flock(descriptor, LOCK_EX | LOCK_NB) == 0 ? 1 : 0;
  });
  EXPECT_EQ(fileLock, 0);
  held.close();
  EXPECT_TRUE(File::open(path, OpenMode::kReadExclusive).isOpen());
}

TEST(File, TryLockExclusiveAndIsNamed) {
  TempDir dir;
  const std::string path = dir / "SIEVIX.LCK";
  File first = File::open(path, OpenMode::kAppend);
  File second = File::open(path, OpenMode::kAppend);
  EXPECT_TRUE(first.tryLockExclusive());
  EXPECT_FALSE(second.tryLockExclusive());
  EXPECT_TRUE(first.isNamed(path));
  first.close();
  EXPECT_TRUE(second.tryLockExclusive());
  // Another file takes the name: the open file is no longer the one the name names.
  testing_support::writeFile(dir / "other", "x");
  ASSERT_TRUE(renameReplacing(dir / "other", path));
  EXPECT_FALSE(second.isNamed(path));
  ASSERT_TRUE(removeFile(path));
  EXPECT_FALSE(second.isNamed(path));
}

TEST(RenameNoReplace, NeverReplacesAFile) {
  TempDir dir;
  testing_support::writeFile(dir / "a", "A");
  testing_support::writeFile(dir / "b", "B");
  EXPECT_FALSE(renameNoReplace(dir / "a", dir / "b"));
  EXPECT_EQ(testing_support::readFile(dir / "a"), "A");
  EXPECT_EQ(testing_support::readFile(dir / "b"), "B");
  EXPECT_TRUE(renameNoReplace(dir / "a", dir / "c"));
  EXPECT_EQ(testing_support::listDirectory(dir.path()), (std::vector<std::string>{"b", "c"}));
  EXPECT_FALSE(renameNoReplace(dir / "missing", dir / "d"));
}

TEST(SameFile, OneFileUnderTwoNames) {
  TempDir dir;
  testing_support::writeFile(dir / "a", "A");
  // Same contents as "a" but a separate file: identity must not be judged by contents.
  testing_support::writeFile(dir / "b", "A");
  ASSERT_EQ(::link((dir / "a").c_str(), (dir / "twin").c_str()), 0);
  EXPECT_TRUE(sameFile(dir / "a", dir / "twin"));
  EXPECT_FALSE(sameFile(dir / "a", dir / "b"));
  EXPECT_FALSE(sameFile(dir / "a", dir / "missing"));
  EXPECT_EQ(fileNameCount(dir / "a"), 2);
  EXPECT_EQ(fileNameCount(dir / "b"), 1);
  EXPECT_EQ(fileNameCount(dir / "missing"), 0);
}

TEST(FileModificationTime, NanosecondsSinceTheEpochAndNothingForAMissingFile) {
  TempDir dir;
  testing_support::writeFile(dir / "NODELIST.123", "x");
  // The first entry is the access time, left as it is; the second sets the modification time.
  const timespec times[2] = {{0, UTIME_OMIT}, {1'700'000'000, 123'456'789}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "NODELIST.123").c_str(), times, 0), 0);
  // 1,700,000,000 seconds times 10^9 plus 123,456,789. The lower-case name must find the file
  // written in upper case.
  EXPECT_EQ(fileModificationTime(dir / "nodelist.123"), 1'700'000'000'123'456'789);
  EXPECT_EQ(fileModificationTime(dir / "missing"), std::nullopt);
}

TEST(SyncDirectory, AnExistingDirectoryOnly) {
  TempDir dir;
  testing_support::writeFile(dir / "file", "x");
  EXPECT_TRUE(syncDirectory(dir.path()));
  EXPECT_TRUE(syncDirectory(""));
  EXPECT_FALSE(syncDirectory(dir / "missing"));
  EXPECT_FALSE(syncDirectory(dir / "file"));
}

TEST(AbsolutePath, TheCurrentDirectoryGoesBeforeARelativePath) {
  EXPECT_EQ(absolutePath("/fido/in/X.PKT"), "/fido/in/X.PKT");
  // A backslash separates directories too and comes out as '/'.
  EXPECT_EQ(absolutePath("in\\X.PKT"), currentDirectory() + "/in/X.PKT");
}

}  // namespace
}  // namespace platform
