// The result of writing a record of a packet or a stored message.
#pragma once

namespace ftn {

enum class WriteResult { kWritten, kFailed };

}  // namespace ftn
