// libFuzzer target for the remote view's stored password hash, which the settings store
// hands back: each input is one stored text. What matters is that no text is taken for
// a hash unless it has exactly the stored form, with sizes and iterations in bounds.

#include "ostrevo/remote/password_hash.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string stored(reinterpret_cast<const char*>(data), size);
    const std::optional<PasswordHash> parsed = ParsePasswordHash(stored);
    if (!parsed)
        return 0;
    if (parsed->salt.size() != PasswordHash::kSaltBytes || parsed->hash.size() != PasswordHash::kHashBytes
        || parsed->iterations > PasswordHash::kMaxIterations || stored.rfind("pbkdf2-sha256$", 0) != 0
        || stored.size() != std::string("pbkdf2-sha256$").size() + std::to_string(parsed->iterations).size() + 1
                + 2 * PasswordHash::kSaltBytes + 1 + 2 * PasswordHash::kHashBytes)
        std::abort();
    return 0;
}
