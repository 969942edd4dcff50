#pragma once
// The remote view's settings, one set per station copy, kept in the settings store under
//   root 0x80000002, "Software\Tolvane Software\Ostrevo\Camera<N>\RemoteView"
//   Enabled (int 0/1, default 0), Port (int 1..65535, default 8443), AllInterfaces (int
//   0/1: listen on every interface rather than on this machine only, default 0),
//   PlainHttp (int 0/1: HTTP without TLS, honoured only while listening on this machine
//   only), UserName (string), PasswordHash (string, see password_hash.h; never the
//   password), CertificateFile and KeyFile (strings: a person's own PEM files; both
//   empty for the station's own).
// Values out of range read as their defaults. One thread per store object.

#include "common/registry_store.h"

#include <cstdint>
#include <optional>
#include <string>

struct RemoteViewSettings {
    static constexpr int32_t kDefaultPort = 8443;

    bool enabled = false;
    int32_t port = kDefaultPort;
    bool allInterfaces = false;
    bool plainHttp = false;
    std::string userName;
    std::string passwordHash;
    std::string certificateFile;
    std::string keyFile;

    // Whether the server may answer without TLS: only when asked for and reachable from
    // this machine alone.
    bool ServesPlainHttp() const { return plainHttp && !allInterfaces; }
    // Whether a person's own files replace the station's certificate.
    bool OwnCertificate() const { return !certificateFile.empty() || !keyFile.empty(); }

    bool operator==(const RemoteViewSettings&) const = default;
};

std::string RemoteViewKeyPath(int cameraNumber);

// The stored settings, each value checked; the defaults when the store holds none.
// Nothing when the store cannot be read now.
std::optional<RemoteViewSettings> ReadRemoteViewSettings(CRegistryStore& store, int cameraNumber);

// Stores them in one transaction; false when it did not land.
bool WriteRemoteViewSettings(CRegistryStore& store, int cameraNumber, const RemoteViewSettings& settings);
