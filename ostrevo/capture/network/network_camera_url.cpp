/*
 * Splits a camera address into parts and builds from them the forms that are shown, opened or used
 * to log in. Parse keeps each part as written and does not judge it, so joining the parts gives
 * back the typed text; percent-decoding happens only in DecodedUser and DecodedPassword.
 * NetworkCameraUrlProblem does the judging, on top of Parse and Host.
 */
#include "ostrevo/capture/network/network_camera_url.h"

#include "ostrevo/capture/device/gst_setup.h"

#include <gst/gst.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace {

constexpr std::array<std::string_view, 4> kSchemes{"rtsp", "rtsps", "http", "https"};

std::string Lowercase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Gives 0 to 15 for a hex digit of either case and -1 for anything else.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

std::string PercentDecoded(std::string_view text)
{
    std::string decoded;
    for (size_t i = 0; i < text.size(); ++i) {
        // A "%" without two hex digits after it stays as it is: "%2F" becomes "/", while "50%" and
        // "%zz" come back unchanged.
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            decoded += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            // Together with the loop's own step this passes all three characters, so a decoded "%"
            // is not decoded again: "%2541" gives "%41".
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

} // namespace

std::optional<NetworkCameraUrl> NetworkCameraUrl::Parse(std::string_view url)
{
    const size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos)
        return std::nullopt;
    NetworkCameraUrl parsed;
    parsed.scheme = std::string(url.substr(0, schemeEnd));
    const std::string_view afterScheme = url.substr(schemeEnd + 3);
    // With no "/", "?" or "#", find_first_of returns npos and the minimum makes the authority run
    // to the end, leaving rest empty.
    const size_t authorityEnd = std::min(afterScheme.find_first_of("/?#"), afterScheme.size());
    std::string_view authority = afterScheme.substr(0, authorityEnd);
    parsed.rest = std::string(afterScheme.substr(authorityEnd));
    // A password may itself hold an "@" only percent-encoded, but people type it plain:
    // the host begins after the last one.
    if (const size_t at = authority.rfind('@'); at != std::string_view::npos) {
        const std::string_view userInfo = authority.substr(0, at);
        parsed.hasUser = true;
        // The first colon ends the user, so a password may hold further ones: "ann:a:b" is user
        // "ann" with password "a:b". Without a colon, substr takes the whole text as the user.
        const size_t colon = userInfo.find(':');
        parsed.user = std::string(userInfo.substr(0, colon));
        if (colon != std::string_view::npos)
            parsed.password = std::string(userInfo.substr(colon + 1));
        authority = authority.substr(at + 1);
    }
    parsed.hostAndPort = std::string(authority);
    return parsed;
}

std::string NetworkCameraUrl::WithoutPassword() const
{
    // "user:pa/ss@host" reads as host "user", port "pa" and a path holding the rest of
    // the password: such an address is refused when typed, and one stored before shows
    // only what stands after its last "@".
    if (!hasUser && hostAndPort.find(':') != std::string::npos) {
        if (const size_t at = rest.rfind('@'); at != std::string::npos)
            return scheme + "://" + hostAndPort.substr(0, hostAndPort.find(':')) + "@" + rest.substr(at + 1);
    }
    return scheme + "://" + (hasUser ? user + "@" : std::string()) + hostAndPort + rest;
}

std::string NetworkCameraUrl::WithoutCredentials() const
{
    return scheme + "://" + hostAndPort + rest;
}

std::string NetworkCameraUrl::DecodedUser() const
{
    return PercentDecoded(user);
}

std::string NetworkCameraUrl::DecodedPassword() const
{
    return PercentDecoded(password);
}

std::string NetworkCameraUrl::Host() const
{
    if (!hostAndPort.empty() && hostAndPort.front() == '[') {
        // Brackets are handled first because the colons inside them belong to the address:
        // "[::1]:8554" gives "::1". An unclosed bracket gives an empty host, which
        // NetworkCameraUrlProblem refuses.
        const size_t close = hostAndPort.find(']');
        return close == std::string::npos ? std::string() : hostAndPort.substr(1, close - 1);
    }
    // Without a colon rfind gives npos and the whole text is the host; ":554" gives an empty one.
    return hostAndPort.substr(0, hostAndPort.rfind(':'));
}

std::string UrlWithoutPassword(std::string_view url)
{
    const std::optional<NetworkCameraUrl> parsed = NetworkCameraUrl::Parse(url);
    return parsed ? parsed->WithoutPassword() : std::string(url);
}

std::optional<std::string> NetworkCameraUrlProblem(std::string_view url)
{
    if (url.empty())
        return "Type the camera's address, for example rtsp://192.168.1.20:554/stream1.";
    if (url.find_first_of(" \t\r\n") != std::string_view::npos)
        return "A camera address has no blanks; write a blank in a path as %20.";
    const std::optional<NetworkCameraUrl> parsed = NetworkCameraUrl::Parse(url);
    if (!parsed)
        return "A camera address begins with rtsp://, rtsps://, http:// or https://.";
    const std::string scheme = Lowercase(parsed->scheme);
    const bool known = std::find(kSchemes.begin(), kSchemes.end(), scheme) != kSchemes.end();
    if (!known)
        return "The station reads cameras over rtsp, rtsps, http or https, not \"" + parsed->scheme + "\".";
    // GStreamer must be initialised before its plug-ins can be asked, so the order of the two
    // tests matters.
    if (!EnsureGstInitialized() || !gst_uri_protocol_is_supported(GST_URI_SRC, scheme.c_str()))
        return "This computer has no media plug-in that opens " + scheme + " addresses.";
    if (parsed->Host().empty())
        return "The camera address names no host: write it as " + scheme + "://host/path.";
    // Parse has already taken the last "@" of the authority, so one found here stands after the
    // first "/", "?" or "#".
    if (parsed->rest.find('@') != std::string::npos)
        return "An @ after the host cannot be told from the end of a password: in a password write / as %2F, "
               "? as %3F and # as %23, and in a path write @ as %40.";
    return std::nullopt;
}
