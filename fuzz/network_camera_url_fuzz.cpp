// libFuzzer target for network camera addresses, which a person types and the settings
// store hands back: each input is one address, split, shown without its password and
// without its credentials, and checked as the device setup checks it. What matters is
// that the password never shows: no text made without it holds ":<password>@" more often
// than the address holds it outside its user part (a path or query typed with that text
// in it keeps it). Texts made without the password or credentials read back the same.

#include "fuzz/gst_without_plugins.h"
#include "ostrevo/capture/network/network_camera_url.h"

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>

namespace {

size_t Occurrences(std::string_view text, std::string_view needle)
{
    size_t count = 0;
    for (size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + 1))
        ++count;
    return count;
}

void CheckPasswordHidden(std::string_view url, const NetworkCameraUrl& parsed,
                         std::initializer_list<std::string_view> shown)
{
    if (parsed.password.empty())
        return;
    // The user part follows the scheme's "://" as typed.
    const size_t userStart = url.find("://") + 3;
    const std::string userPart = parsed.user + ":" + parsed.password + "@";
    if (url.substr(userStart, userPart.size()) != userPart)
        std::abort();
    const std::string outside = std::string(url.substr(0, userStart)) + std::string(url.substr(userStart + userPart.size()));
    const std::string needle = ":" + parsed.password + "@";
    const size_t typedOutside = Occurrences(outside, needle);
    for (const std::string_view text : shown)
        if (Occurrences(text, needle) > typedOutside)
            std::abort();
}

void CheckReadBack(const NetworkCameraUrl& parsed, const std::string& withoutPassword,
                   const std::string& withoutCredentials)
{
    // An "@" after the host may end a password typed with a plain "/": the station refuses
    // such an address, and one stored before shows only what follows its last "@".
    if (!parsed.hasUser && parsed.rest.find('@') != std::string::npos)
        return;
    const std::optional<NetworkCameraUrl> shown = NetworkCameraUrl::Parse(withoutPassword);
    if (!shown || !shown->password.empty() || shown->user != parsed.user || shown->hostAndPort != parsed.hostAndPort
        || shown->rest != parsed.rest || UrlWithoutPassword(withoutPassword) != withoutPassword)
        std::abort();
    const std::optional<NetworkCameraUrl> opened = NetworkCameraUrl::Parse(withoutCredentials);
    if (!opened || opened->hasUser || !opened->user.empty() || !opened->password.empty()
        || opened->hostAndPort != parsed.hostAndPort || opened->WithoutCredentials() != withoutCredentials)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The address check asks the media library whether it opens the scheme: without
    // plugins it opens none, so the check ends there; the host it would look at next is
    // checked here directly.
    StartGstWithoutPlugins();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view url(reinterpret_cast<const char*>(data), size);
    const std::string shownUrl = UrlWithoutPassword(url);
    (void)NetworkCameraUrlProblem(url);
    const std::optional<NetworkCameraUrl> parsed = NetworkCameraUrl::Parse(url);
    if (!parsed) {
        if (shownUrl != url)
            std::abort();
        return 0;
    }
    const std::string withoutPassword = parsed->WithoutPassword();
    const std::string withoutCredentials = parsed->WithoutCredentials();
    // Decoding percent-escapes only shortens; the host is a part of host and port.
    if (parsed->DecodedUser().size() > parsed->user.size()
        || parsed->DecodedPassword().size() > parsed->password.size()
        || parsed->hostAndPort.find(parsed->Host()) == std::string::npos)
        std::abort();
    CheckPasswordHidden(url, *parsed, {withoutPassword, withoutCredentials, shownUrl});
    CheckReadBack(*parsed, withoutPassword, withoutCredentials);
    return 0;
}
