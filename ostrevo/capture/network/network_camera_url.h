#pragma once
// The parts of a network camera's address, and what the station accepts as one. The
// password in an address is needed to connect and is kept only in the settings store:
// every text the station shows, stores elsewhere or hands to the media library is made
// from the address without it. Pure text; any thread.

#include <optional>
#include <string>
#include <string_view>

struct NetworkCameraUrl {
    std::string scheme;       // as written, e.g. "rtsp"
    std::string user;         // as written (percent-encoded), empty when none
    std::string password;     // as written (percent-encoded), empty when none
    bool hasUser = false;     // the address has a user part ("user@" or "user:pass@")
    std::string hostAndPort;  // e.g. "camera.local:554" or "[::1]:8554"
    std::string rest;         // path, query and fragment, e.g. "/stream1?profile=2"

    // Split at "scheme://[user[:password]@]host[:port][rest]"; nothing when there is no
    // "://".
    static std::optional<NetworkCameraUrl> Parse(std::string_view url);

    // The address as written, but without the password ("rtsp://user@host/..."): what
    // lists, status texts and messages show.
    std::string WithoutPassword() const;
    // The address without user and password: what the media library opens, and what
    // finds the camera again in the device list.
    std::string WithoutCredentials() const;
    // The user and password decoded from their percent-encoding, for the library's
    // authentication.
    std::string DecodedUser() const;
    std::string DecodedPassword() const;
    // The host without port or brackets, e.g. "::1".
    std::string Host() const;
};

// The address without its password; text that is no address comes back unchanged.
std::string UrlWithoutPassword(std::string_view url);

// Why the station cannot use this address for a network camera, in a sentence for the
// person who typed it; nothing when it can. It wants an rtsp, rtsps, http or https
// address whose scheme the media library can open, with a host, without blanks, and
// without an "@" after the host (a password holding a plain "/", "?" or "#" would
// otherwise end up in the host and path, and show).
std::optional<std::string> NetworkCameraUrlProblem(std::string_view url);
