/*
 * Makes, parses and checks the stored password text, with GnuTLS supplying random bytes and
 * PBKDF2. MakePasswordHash joins scheme, iteration count, salt and hash with '$', and
 * ParsePasswordHash splits such a text and insists on the same form. PasswordMatches parses, runs
 * Derive again with the stored salt and count, and compares the result through
 * SameBytesConstantTime. No state is kept between calls.
 */
#include "ostrevo/remote/password_hash.h"

#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>

#include <charconv>

namespace {

constexpr const char* kScheme = "pbkdf2-sha256";
// Fewer iterations than this is no slow hash: such a stored value is refused.
constexpr uint32_t kMinIterations = 100000;

std::string Hex(const std::vector<uint8_t>& bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const uint8_t byte : bytes) {
        // High half first: 0xA7 gives "a7", the order FromHex reads back.
        text.push_back(kDigits[byte >> 4]);
        text.push_back(kDigits[byte & 0x0F]);
    }
    return text;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::optional<std::vector<uint8_t>> FromHex(std::string_view text, size_t expectedBytes)
{
    // The exact length keeps the index 2 * i + 1 below inside the text; 16 salt bytes need 32
    // digits.
    if (text.size() != expectedBytes * 2)
        return std::nullopt;
    std::vector<uint8_t> bytes(expectedBytes);
    for (size_t i = 0; i < expectedBytes; ++i) {
        const int high = HexDigit(text[2 * i]);
        const int low = HexDigit(text[2 * i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes[i] = static_cast<uint8_t>(high << 4 | low);
    }
    return bytes;
}

std::optional<std::vector<uint8_t>> Derive(const std::string& password, const std::vector<uint8_t>& salt,
                                           uint32_t iterations)
{
    std::vector<uint8_t> derived(PasswordHash::kHashBytes);
    // The library only reads the key and salt through these descriptors.
    gnutls_datum_t key{reinterpret_cast<unsigned char*>(const_cast<char*>(password.data())),
                       static_cast<unsigned>(password.size())};
    gnutls_datum_t saltDatum{const_cast<unsigned char*>(salt.data()), static_cast<unsigned>(salt.size())};
    if (gnutls_pbkdf2(GNUTLS_MAC_SHA256, &key, &saltDatum, iterations, derived.data(), derived.size()) != 0)
        return std::nullopt;
    return derived;
}

} // namespace

std::optional<std::string> MakePasswordHash(const std::string& password)
{
    std::vector<uint8_t> salt(PasswordHash::kSaltBytes);
    // A salt has to differ between hashes but is stored in the open, so nonce-level randomness is
    // used.
    if (gnutls_rnd(GNUTLS_RND_NONCE, salt.data(), salt.size()) != 0)
        return std::nullopt;
    const std::optional<std::vector<uint8_t>> derived = Derive(password, salt, PasswordHash::kIterations);
    if (!derived)
        return std::nullopt;
    return std::string(kScheme) + "$" + std::to_string(PasswordHash::kIterations) + "$" + Hex(salt) + "$"
        + Hex(*derived);
}

std::optional<PasswordHash> ParsePasswordHash(const std::string& stored)
{
    std::string_view rest(stored);
    // Cuts off the text up to the next '$' and tells whether one was there: "a$b" gives {a, true},
    // then {b, false}. The fields are views into stored, so they hold as long as it does.
    const auto nextField = [&rest]() {
        const size_t end = rest.find('$');
        const std::string_view field = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        return std::pair{field, end != std::string_view::npos};
    };
    const auto [scheme, moreAfterScheme] = nextField();
    const auto [iterationText, moreAfterIterations] = nextField();
    const auto [saltText, moreAfterSalt] = nextField();
    const auto [hashText, moreAfterHash] = nextField();
    // The first three fields must end in '$' and the fourth must not, so a missing or a fifth
    // field is refused.
    if (scheme != kScheme || !moreAfterScheme || !moreAfterIterations || !moreAfterSalt || moreAfterHash)
        return std::nullopt;

    PasswordHash parsed;
    const char* end = iterationText.data() + iterationText.size();
    // from_chars stops at the first character that is no digit, which last != end catches, and
    // reports a number too big for 32 bits through error.
    const auto [last, error] = std::from_chars(iterationText.data(), end, parsed.iterations);
    // Digits only, written as the station writes them: no sign, no leading zero.
    if (error != std::errc() || last != end || iterationText.empty() || iterationText[0] == '0'
        || parsed.iterations < kMinIterations
        || parsed.iterations > PasswordHash::kMaxIterations)
        return std::nullopt;
    std::optional<std::vector<uint8_t>> salt = FromHex(saltText, PasswordHash::kSaltBytes);
    std::optional<std::vector<uint8_t>> hash = FromHex(hashText, PasswordHash::kHashBytes);
    if (!salt || !hash)
        return std::nullopt;
    parsed.salt = std::move(*salt);
    parsed.hash = std::move(*hash);
    return parsed;
}

bool PasswordMatches(const std::string& stored, const std::string& password)
{
    const std::optional<PasswordHash> parsed = ParsePasswordHash(stored);
    if (!parsed)
        return false;
    // The stored count is used, not kIterations, so hashes made with another accepted count still
    // match after that constant changes.
    const std::optional<std::vector<uint8_t>> derived = Derive(password, parsed->salt, parsed->iterations);
    return derived
        && SameBytesConstantTime(derived->data(), derived->size(), parsed->hash.data(), parsed->hash.size());
}

bool SameBytesConstantTime(const uint8_t* a, size_t aBytes, const uint8_t* b, size_t bBytes)
{
    if (aBytes != bBytes)
        return false;
    // Differences are gathered with OR over the full length instead of returning at the first one;
    // volatile keeps the compiler from shortening the loop.
    volatile uint8_t difference = 0;
    for (size_t i = 0; i < aBytes; ++i)
        difference = difference | (a[i] ^ b[i]);
    return difference == 0;
}
