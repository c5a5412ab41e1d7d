/*
 * Turns a guid and a time into a 13-character key: 53 bits of microseconds above ten bits hashed
 * from the guid, so equal inputs give equal keys.
 */
#include "compose/rkey.h"

#include <cstdint>

#include <openssl/evp.h>

namespace compose {
namespace {

// In ascending ASCII order, so keys sort as their numbers do.
constexpr char kAlphabet[] = "234567abcdefghijklmnopqrstuvwxyz";
constexpr uint64_t kMicrosMask = (uint64_t{1} << 53) - 1;

uint64_t MicrosSinceEpoch(const Time& t) {
  if (t.unix_seconds < 0) return 0;
  // Unsigned arithmetic: a time too far out wraps instead of overflowing.
  uint64_t micros = static_cast<uint64_t>(t.unix_seconds) * 1'000'000 +
                    static_cast<uint64_t>(t.nanos / 1000);
  return micros & kMicrosMask;
}

uint64_t ClockID(std::string_view guid) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(guid.data(), guid.size(), digest, &len, EVP_sha256(), nullptr);
  const unsigned even = digest[0] ^ digest[2] ^ digest[4] ^ digest[6];
  const unsigned odd = digest[1] ^ digest[3] ^ digest[5] ^ digest[7];
  // even fills bits 2 to 9, and the top two bits of odd fill bits 0 and 1.
  return ((even << 2) | (odd >> 6)) & 1023;
}

}  // namespace

std::string GenerateRkey(std::string_view guid, const Time& timestamp) {
  if (guid.empty()) return "";
  uint64_t tid = (MicrosSinceEpoch(timestamp) << 10) | ClockID(guid);
  // Thirteen digits of five bits hold all 64; they are filled from the last, least significant one
  // to the first.
  std::string key(13, '2');
  for (int i = 12; i >= 0; --i) {
    key[i] = kAlphabet[tid & 31];
    tid >>= 5;
  }
  return key;
}

}  // namespace compose
