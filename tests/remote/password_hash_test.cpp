// The remote view's password as stored: a salted slow hash that only the right password
// matches, and nothing else taken for one.

#include "ostrevo/remote/password_hash.h"

#include <gtest/gtest.h>

namespace {

// Hashes one password twice, takes a result apart with the parser and tries passwords against
// both, then gives parser and matcher texts that stray from the accepted form. That form is four
// fields parted by dollar signs: the scheme, the iteration count in decimal, the salt and the
// hash, both in lower-case hex. PasswordMatches takes the stored text itself, so text the parser
// refuses must match no password.
TEST(PasswordHashTest, OnlyTheRightPasswordMatchesAndEachHashHasItsOwnSalt)
{
    const std::optional<std::string> first = MakePasswordHash("correct horse");
    const std::optional<std::string> second = MakePasswordHash("correct horse");
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(first->find("correct"), std::string::npos);
    const std::optional<PasswordHash> parsed = ParsePasswordHash(*first);
    ASSERT_TRUE(parsed);
    // A lower bound and not an exact count, so the work per login can be raised without changing
    // this test.
    EXPECT_GE(parsed->iterations, 200000u);
    EXPECT_EQ(parsed->salt.size(), PasswordHash::kSaltBytes);

    EXPECT_TRUE(PasswordMatches(*first, "correct horse"));
    EXPECT_TRUE(PasswordMatches(*second, "correct horse"));
    EXPECT_FALSE(PasswordMatches(*first, "correct horsE"));
    EXPECT_FALSE(PasswordMatches(*first, ""));
}

TEST(PasswordHashTest, AStoredTextOfAnyOtherFormIsNoHash)
{
    // 32 hex digits spell 16 bytes of salt, and 64 spell the 32 bytes of a SHA-256 result.
    const std::string salt(32, 'a');
    const std::string hash(64, 'b');
    // Lengths are exact: salt.substr(2) leaves 30 digits, one byte short, and the added 00 makes
    // the hash one byte long. A plus sign, a leading zero or a trailing x is refused even though a
    // lenient number parser would still read 210000.
    const std::string cases[] = {
        "",
        "correct horse",
        "pbkdf2-sha256$210000$" + salt,
        "pbkdf2-sha256$210000$" + salt + "$" + hash + "$",
        "pbkdf2-sha1$210000$" + salt + "$" + hash,
        "pbkdf2-sha256$1000$" + salt + "$" + hash,          // too quick to be a slow hash
        "pbkdf2-sha256$4000000000$" + salt + "$" + hash,    // minutes for one login
        "pbkdf2-sha256$+210000$" + salt + "$" + hash,
        "pbkdf2-sha256$210000x$" + salt + "$" + hash,
        "pbkdf2-sha256$0210000$" + salt + "$" + hash,
        "pbkdf2-sha256$$" + salt + "$" + hash,
        "pbkdf2-sha256$210000$" + salt.substr(2) + "$" + hash,
        "pbkdf2-sha256$210000$" + salt + "$" + hash + "00",
        "pbkdf2-sha256$210000$" + std::string(32, 'G') + "$" + hash,
        "pbkdf2-sha256$210000$" + std::string(32, 'A') + "$" + hash, // upper-case digits are not ours
    };
    for (const std::string& stored : cases) {
        SCOPED_TRACE(stored);
        EXPECT_FALSE(ParsePasswordHash(stored));
        EXPECT_FALSE(PasswordMatches(stored, "correct horse"));
    }
    // The same salt and hash in the right form do parse, so the refusals above come from what each
    // case changed.
    EXPECT_TRUE(ParsePasswordHash("pbkdf2-sha256$210000$" + salt + "$" + hash));
}

} // namespace
