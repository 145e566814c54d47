// The File's buffer, the same on every system; the system calls under it are each
// system's own (system.h).
#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/platform.h"
#include "platform/system.h"

namespace platform {

namespace {

// One buffer of this size serves reading and writing in turn. Read-ahead and pending writes never
// share it: read() drains the writes first, and write() gives up the read-ahead.
constexpr std::size_t kStreamBufferSize = 64 * 1024;

}  // namespace

File::File(std::intptr_t handle) : handle_(handle) {
  // Fetched at once, before another system call can replace the error.
  if (handle == kNoHandle) systemError_ = lastSystemError();
}

File::File(File&& other) noexcept
    : handle_(other.handle_),
      memory_(other.memory_),
      buffer_(std::move(other.buffer_)),
      readBegin_(other.readBegin_),
      readEnd_(other.readEnd_),
      pending_(other.pending_),
      atEnd_(other.atEnd_),
      failed_(other.failed_),
      systemError_(other.systemError_) {
  // The source must lose the handle, or its destructor would close the file now owned here.
  other.handle_ = kNoHandle;
  other.memory_ = false;
  other.readBegin_ = other.readEnd_ = other.pending_ = 0;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    // Releases the file held so far, writing out its pending bytes. The self-assignment test above
    // keeps this from closing the very file being moved.
    close();
    handle_ = other.handle_;
    memory_ = other.memory_;
    buffer_ = std::move(other.buffer_);
    readBegin_ = other.readBegin_;
    readEnd_ = other.readEnd_;
    pending_ = other.pending_;
    atEnd_ = other.atEnd_;
    failed_ = other.failed_;
    systemError_ = other.systemError_;
    other.handle_ = kNoHandle;
    other.memory_ = false;
    other.readBegin_ = other.readEnd_ = other.pending_ = 0;
  }
  return *this;
}

File::~File() { close(); }

File File::fromMemory(std::span<const std::uint8_t> bytes) {
  File file;
  file.memory_ = true;
  file.buffer_.assign(bytes.begin(), bytes.end());
  file.readEnd_ = file.buffer_.size();
  return file;
}

bool File::fill() {
  // The whole content is already in the buffer, so running out of it means the end.
  if (memory_) {
    atEnd_ = true;
    return false;
  }
  readBegin_ = readEnd_ = 0;
  if (buffer_.size() < kStreamBufferSize) buffer_.resize(kStreamBufferSize);
  const std::int64_t got = systemRead(handle_, buffer_.data(), buffer_.size());
  if (got < 0) {
    failed_ = true;
    noteSystemError();
  }
  // End and error both return false; atEnd_ and failed_ keep them apart.
  if (got == 0) atEnd_ = true;
  if (got <= 0) return false;
  readEnd_ = static_cast<std::size_t>(got);
  return true;
}

bool File::writeDirect(const char* bytes, std::size_t count) {
  // The system may take only part of the bytes, so the rest is offered again. A result of 0 counts
  // as failure, since the loop might otherwise never end.
  while (count > 0) {
    const std::int64_t wrote = systemWrite(handle_, bytes, count);
    if (wrote <= 0) {
      failed_ = true;
      noteSystemError();
      return false;
    }
    bytes += wrote;
    count -= static_cast<std::size_t>(wrote);
  }
  return true;
}

void File::noteSystemError() {
  // The first error is kept; later ones often just follow from it.
  if (systemError_ != 0) return;
  const int error = lastSystemError();
  systemError_ = error != 0 ? error : -1;  // a failure never reads as no error
}

bool File::drainWrites() {
  if (pending_ == 0) return true;
  bool written = writeDirect(buffer_.data(), pending_);
  pending_ = 0;  // what could not be written is dropped; failed() tells
  return written;
}

bool File::dropReadAhead() {
  std::size_t ahead = readEnd_ - readBegin_;
  readBegin_ = readEnd_ = 0;
  if (ahead == 0) return true;
  // The system's position is ahead of the reader's. After 100 bytes of a 65536-byte block it moves
  // back 65436, so that the next write lands at 100.
  return systemSeek(handle_, -static_cast<std::int64_t>(ahead), SeekFrom::kCurrent) >= 0;
}

std::size_t File::read(void* destination, std::size_t count) {
  if (!isOpen() || (pending_ > 0 && !drainWrites())) return 0;
  char* out = static_cast<char*>(destination);
  std::size_t done = 0;
  while (done < count) {
    std::size_t available = readEnd_ - readBegin_;
    if (available == 0) {
      // Both flags stick, so no further system read is tried until a seek clears atEnd_. The
      // caller sees a short count.
      if (atEnd_ || failed_ || !fill()) break;
      continue;
    }
    std::size_t take = std::min(available, count - done);
    std::memcpy(out + done, buffer_.data() + readBegin_, take);
    readBegin_ += take;
    done += take;
  }
  return done;
}

int File::readByte() {
  // The unsigned cast makes byte 0xFF come back as 255, distinct from the -1 for end or failure.
  if (readBegin_ < readEnd_) return static_cast<unsigned char>(buffer_[readBegin_++]);
  if (!isOpen() || atEnd_ || failed_ || (pending_ > 0 && !drainWrites()) || !fill()) return -1;
  return static_cast<unsigned char>(buffer_[readBegin_++]);
}

// True only once a read has met the end, not as soon as the last byte is taken.
bool File::atEnd() const { return !isOpen() || atEnd_; }

bool File::failed() const { return !isOpen() || failed_; }

bool File::write(const void* source, std::size_t count) {
  if (handle_ == kNoHandle) return false;
  if (count == 0) return true;
  if (readEnd_ != 0 && !dropReadAhead()) return false;
  const char* bytes = static_cast<const char*>(source);
  if (buffer_.size() < kStreamBufferSize) buffer_.resize(kStreamBufferSize);
  // With 60000 bytes pending, 10000 more exceed 65536, so the old ones go out first to keep the
  // order. A block of at least the buffer's size then skips the buffer.
  if (pending_ + count > buffer_.size()) {
    if (!drainWrites()) return false;
    if (count >= buffer_.size()) return writeDirect(bytes, count);
  }
  std::memcpy(buffer_.data() + pending_, bytes, count);
  pending_ += count;
  return true;
}

bool File::seek(std::int64_t offset) {
  if (!isOpen() || offset < 0) return false;
  if (memory_) {
    if (static_cast<std::size_t>(offset) > readEnd_) return false;
    readBegin_ = static_cast<std::size_t>(offset);
    atEnd_ = false;
    return true;
  }
  // Pending bytes belong to the old position and must go out before it moves.
  if (!drainWrites()) return false;
  readBegin_ = readEnd_ = 0;
  if (systemSeek(handle_, offset, SeekFrom::kStart) < 0) return false;
  atEnd_ = false;
  return true;
}

bool File::seekRelative(std::int64_t offset) {
  std::int64_t here = tell();
  return here >= 0 && seek(here + offset);
}

std::int64_t File::tell() {
  if (!isOpen()) return -1;
  if (memory_) return static_cast<std::int64_t>(readBegin_);
  const std::int64_t position = systemSeek(handle_, 0, SeekFrom::kCurrent);
  if (position < 0) return -1;
  // At most one correction is non-zero: unread bytes lie before the system's position, pending
  // ones after it. With the system at 0 and 12 bytes pending, the result is 12.
  return position - static_cast<std::int64_t>(readEnd_ - readBegin_) +
         static_cast<std::int64_t>(pending_);
}

std::int64_t File::size() {
  if (!isOpen()) return -1;
  if (memory_) return static_cast<std::int64_t>(readEnd_);
  // Pending bytes must reach the system first, or the size would leave them out.
  drainWrites();
  return systemSize(handle_);
}

bool File::flush() {
  if (!isOpen()) return false;
  if (memory_) return true;
  return drainWrites() && !failed_;
}

bool File::syncData() { return flush() && !memory_ && systemSyncData(handle_); }

bool File::truncate(std::int64_t size) {
  if (handle_ == kNoHandle || size < 0) return false;
  drainWrites();
  readBegin_ = readEnd_ = 0;
  // Forgets earlier failures, even one from the drain above, so the state afterwards depends on
  // the truncation and seek alone.
  failed_ = false;
  if (!systemTruncate(handle_, size) || systemSeek(handle_, size, SeekFrom::kStart) < 0) {
    failed_ = true;
    return false;
  }
  return true;
}

bool File::close() {
  if (!isOpen()) return true;
  bool ok = true;
  if (!memory_) {
    ok = drainWrites();
    // The handle is closed even when the drain failed, so it can't leak.
    if (!systemClose(handle_)) {
      ok = false;
      noteSystemError();
    }
  }
  // An earlier failure also makes close() false, so a caller may check just once here.
  // systemError_ is kept and can still be read afterwards.
  ok = ok && !failed_;
  handle_ = kNoHandle;
  memory_ = false;
  buffer_ = {};
  readBegin_ = readEnd_ = pending_ = 0;
  atEnd_ = failed_ = false;
  return ok;
}

}  // namespace platform
