#pragma once
// The remote view's password as the store keeps it: never the password itself, only a
// salted slow hash, PBKDF2 with HMAC-SHA-256, so that a copy of the store does not give
// the password away quickly. Stored as one text:
//   pbkdf2-sha256$<iterations>$<salt, hex>$<hash, hex>
// Any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct PasswordHash {
    static constexpr uint32_t kIterations = 210000;
    // A stored hash with more iterations than this is refused rather than spending
    // minutes of a thread on one login.
    static constexpr uint32_t kMaxIterations = 10000000;
    static constexpr size_t kSaltBytes = 16;
    static constexpr size_t kHashBytes = 32;

    uint32_t iterations = kIterations;
    std::vector<uint8_t> salt;
    std::vector<uint8_t> hash;
};

// A new hash of the password with a fresh random salt; nothing when the system gives no
// random bytes or the library fails.
std::optional<std::string> MakePasswordHash(const std::string& password);

// The parts of a stored text; nothing when it is not a hash of this form (damaged store,
// another program's value), with too few or too many iterations, or the wrong sizes.
std::optional<PasswordHash> ParsePasswordHash(const std::string& stored);

// Whether the password hashes to the stored hash, compared in constant time. False for
// any stored text ParsePasswordHash refuses.
bool PasswordMatches(const std::string& stored, const std::string& password);

// Compares two byte strings of the same length in a time that does not depend on where
// they differ; strings of different lengths differ.
bool SameBytesConstantTime(const uint8_t* a, size_t aBytes, const uint8_t* b, size_t bBytes);
