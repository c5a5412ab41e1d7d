/*
 * Decodes the cells of a libpq result from PostgreSQL's binary format, where integers are
 * big-endian and times count from 2000. The getters read the row that Next() last moved to, so
 * Next() has to return true before they are of use. Each one checks for NULL first, then the
 * column's type, and reads the value by the length libpq gives.
 */
#include "db/rows.h"

#include <libpq-fe.h>

#include <cstring>

namespace db {
namespace {

// Type OIDs of the built-in types we read.
constexpr Oid kBool = 16, kName = 19, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25,
              kJson = 114, kBpchar = 1042, kVarchar = 1043, kDate = 1082,
              kTimestamp = 1114, kTimestamptz = 1184, kJsonb = 3802, kUnknown = 705;

// Microseconds from 1970-01-01 to 2000-01-01, PostgreSQL's epoch.
constexpr int64_t kPgEpochMicros = 946684800LL * 1000000;

// len must be 1 to 8. The bytes FF FE with len 2 give 0xFFFE; bit 15 is set, so the upper 48 bits
// are filled and the result is -2. For len 8 the fill is skipped, as a shift by 64 would be
// undefined.
int64_t ReadBigEndian(const char* p, int len) {
  uint64_t v = 0;
  for (int i = 0; i < len; ++i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  // Sign-extend values shorter than 8 bytes.
  if (len < 8 && (v >> (len * 8 - 1)) & 1) v |= ~uint64_t{0} << (len * 8);
  return static_cast<int64_t>(v);
}

}  // namespace

// Defined here so that the header manages with a forward declaration and need not include libpq.
void Rows::Free::operator()(pg_result* r) const { PQclear(r); }

Rows::Rows(pg_result* result) : result_(result), count_(PQntuples(result)) {}

bool Rows::Next() {
  // With two rows row_ goes from -1 to 0 and 1, then rests at 2, so further calls keep returning
  // false.
  if (row_ + 1 >= count_) {
    row_ = count_;
    return false;
  }
  ++row_;
  return true;
}

int Rows::Columns() const { return result_ ? PQnfields(result_.get()) : 0; }

// libpq also reports null for a row or column outside the result, so a getter called before Next()
// or with a wrong col gives std::nullopt, not an error.
bool Rows::IsNull(int col) const { return PQgetisnull(result_.get(), row_, col) != 0; }

Result<std::optional<std::string>> Rows::Text(int col) const {
  if (IsNull(col)) return std::optional<std::string>();
  const char* p = PQgetvalue(result_.get(), row_, col);
  int len = PQgetlength(result_.get(), row_, col);
  switch (PQftype(result_.get(), col)) {
    case kText: case kVarchar: case kBpchar: case kName: case kJson: case kUnknown:
      return std::optional<std::string>(std::string(p, static_cast<size_t>(len)));
    case kJsonb:
      // Binary jsonb is a version byte (1) followed by the JSON text.
      if (len >= 1 && p[0] == 1) return std::optional<std::string>(std::string(p + 1, len - 1));
      return Fail("unsupported jsonb version");
    default:
      return Fail("cannot scan column " + std::to_string(col) + " into text");
  }
}

Result<std::optional<int64_t>> Rows::Int(int col) const {
  if (IsNull(col)) return std::optional<int64_t>();
  const char* p = PQgetvalue(result_.get(), row_, col);
  int len = PQgetlength(result_.get(), row_, col);
  Oid type = PQftype(result_.get(), col);
  // Type and length must agree, which also keeps the length passed to ReadBigEndian at 1, 2, 4 or
  // 8.
  bool fits = (type == kInt2 && len == 2) || (type == kInt4 && len == 4) ||
              (type == kInt8 && len == 8) || (type == kBool && len == 1);
  if (!fits) return Fail("cannot scan column " + std::to_string(col) + " into integer");
  return std::optional<int64_t>(ReadBigEndian(p, len));
}

Result<std::optional<Time>> Rows::Timestamp(int col) const {
  if (IsNull(col)) return std::optional<Time>();
  const char* p = PQgetvalue(result_.get(), row_, col);
  int len = PQgetlength(result_.get(), row_, col);
  Oid type = PQftype(result_.get(), col);
  if ((type == kTimestamp || type == kTimestamptz) && len == 8) {
    int64_t micros = ReadBigEndian(p, 8);
    // PostgreSQL sends infinity and -infinity as the largest and smallest 64-bit values.
    if (micros == INT64_MAX || micros == INT64_MIN) return Fail("cannot scan infinite timestamp");
    int64_t unix_micros = 0;
    // The offset is positive, so only times far in the future can overflow. A value of 0 becomes
    // 946684800000000, the start of 2000.
    if (__builtin_add_overflow(micros, kPgEpochMicros, &unix_micros)) {
      return Fail("timestamp out of range");
    }
    return std::optional<Time>(Time::FromUnixMicros(unix_micros));
  }
  if (type == kDate && len == 4) {
    // Days from 2000-01-01, negative before it: -1 is 1999-12-31.
    int64_t days = ReadBigEndian(p, 4);
    if (days == INT32_MAX || days == INT32_MIN) return Fail("cannot scan infinite date");
    return std::optional<Time>(Time::FromUnixMicros(days * 86400LL * 1000000 + kPgEpochMicros));
  }
  return Fail("cannot scan column " + std::to_string(col) + " into timestamp");
}

}  // namespace db
