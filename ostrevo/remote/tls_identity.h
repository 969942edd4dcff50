#pragma once
// The certificate and key the remote view serves HTTPS with: the station's own,
// self-signed, made at its first start (the key readable by its owner only), or the
// files a person names. The SHA-256 fingerprint lets a person check, on first visit,
// that the browser talks to this station. Any thread.

#include <optional>
#include <string>

struct TlsIdentity {
    std::string certificatePem;
    std::string keyPem;
    std::string fingerprint; // SHA-256 of the certificate, "AB:CD:..."
};

// Where the station keeps its own certificate and key: beside the settings store, one
// pair per station copy.
struct TlsFiles {
    std::string certificatePath;
    std::string keyPath;
};
TlsFiles StationTlsFiles(const std::string& storePath, int cameraNumber);

// The station's own certificate and key, made when either file is missing (each written
// to a temporary file and renamed, the key with mode 0600). Nothing, with the reason in
// `problem`, when they cannot be read, made or used.
std::optional<TlsIdentity> StationTlsIdentity(const TlsFiles& files, std::string& problem);

// A certificate and key from files a person named: read (each at most 64 KiB), checked to
// be PEM and to belong together. Nothing, with the reason in `problem`, otherwise.
std::optional<TlsIdentity> LoadTlsIdentity(const TlsFiles& files, std::string& problem);
