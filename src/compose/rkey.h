#pragma once
// Record keys for posts. A key has the TID layout (microsecond time and a
// 10-bit clock identifier in 13 base32-sortable characters) but is derived
// from the item itself, so publishing the same item again reuses its key.

#include <string>
#include <string_view>

#include "common/time.h"

namespace compose {

// The 13-character key for an item identity and the item's own time, or ""
// when guid is empty. Times before 1970 count as 0 microseconds; the count
// is kept to its low 53 bits. The clock identifier comes from SHA-256(guid).
std::string GenerateRkey(std::string_view guid, const Time& timestamp);

}  // namespace compose
