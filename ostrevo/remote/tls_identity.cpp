/*
 * Provides the certificate and key the server uses for TLS, as PEM text. The station's own pair is
 * loaded if both files exist, and otherwise made, written to disk and used from then on; a
 * person's own pair goes through LoadTlsIdentity directly. Both ways end in Checked, which has
 * GnuTLS match the key to the certificate before an identity is returned. A failure returns
 * nothing and puts the reason in `problem`.
 */
#include "ostrevo/remote/tls_identity.h"

#include "common/unique_handles.h"
#include "ostrevo/pipeline/hidden_temp_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gnutls/gnutls.h>
#include <gnutls/crypto.h>
#include <gnutls/x509.h>

#include <array>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>

namespace {

// The message in ReadSmallFile names this limit in words, so change both together.
constexpr off_t kMaxPemBytes = 64 * 1024;
constexpr const char* kSubject = "CN=Ostrevo station,O=Ostrevo";
// Ten years of 366 days are 3660 days, a few more than ten calendar years.
constexpr std::time_t kValiditySeconds = std::time_t{10} * 366 * 24 * 3600;

// GnuTLS hands out its objects through raw out parameters; these deleters let a unique_ptr take
// each one over right after its creation, so the early returns below leak nothing.
struct CertificateDeleter {
    void operator()(gnutls_x509_crt_int* certificate) const { gnutls_x509_crt_deinit(certificate); }
};
using UniqueCertificate = std::unique_ptr<gnutls_x509_crt_int, CertificateDeleter>;

struct KeyDeleter {
    void operator()(gnutls_x509_privkey_int* key) const { gnutls_x509_privkey_deinit(key); }
};
using UniqueKey = std::unique_ptr<gnutls_x509_privkey_int, KeyDeleter>;

struct CredentialsDeleter {
    void operator()(gnutls_certificate_credentials_st* credentials) const
    {
        gnutls_certificate_free_credentials(credentials);
    }
};
using UniqueCredentials = std::unique_ptr<gnutls_certificate_credentials_st, CredentialsDeleter>;

// Bytes the library allocated, freed by its own deallocator.
struct Datum {
    gnutls_datum_t datum{nullptr, 0};
    Datum() = default;
    // A copy would free the same bytes twice.
    Datum(const Datum&) = delete;
    Datum& operator=(const Datum&) = delete;
    ~Datum() { gnutls_free(datum.data); }
    std::string Text() const { return std::string(reinterpret_cast<const char*>(datum.data), datum.size); }
};

// Borrows the text without copying it: the string must outlive the result and stay unchanged. The
// const_cast is there only because gnutls_datum_t has no const form.
gnutls_datum_t View(const std::string& text)
{
    return gnutls_datum_t{reinterpret_cast<unsigned char*>(const_cast<char*>(text.data())),
                          static_cast<unsigned>(text.size())};
}

std::optional<std::string> ReadSmallFile(const std::string& path, std::string& problem)
{
    // O_NONBLOCK keeps the open from waiting forever when the path is a FIFO without a writer. The
    // checks below use the opened descriptor, so they apply to the very file that is read.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!fd || ::fstat(fd.Get(), &st) != 0) {
        problem = "cannot read " + path;
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode) || st.st_size <= 0 || st.st_size > kMaxPemBytes) {
        problem = path + " is no PEM file of at most 64 KiB";
        return std::nullopt;
    }
    std::string text(static_cast<size_t>(st.st_size), '\0');
    size_t done = 0;
    // One read may return fewer bytes than asked for. Getting none before the expected size means
    // the file shrank since fstat, which fails rather than returning text with a tail of zero
    // bytes.
    while (done < text.size()) {
        const ssize_t got = ::read(fd.Get(), text.data() + done, text.size() - done);
        if (got <= 0) {
            problem = "cannot read " + path;
            return std::nullopt;
        }
        done += static_cast<size_t>(got);
    }
    return text;
}

// Writes the text to a temporary file beside the target and moves it over only when complete, so a
// failed write leaves an existing file as it was.
bool WriteFileReplacing(const std::string& path, const std::string& text, mode_t mode)
{
    std::optional<HiddenTempFile> temp = HiddenTempFile::CreateBeside(path, mode);
    if (!temp)
        return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), temp->File()) == text.size();
    // Close comes first so that it runs even after a short write, and because buffered bytes may
    // fail to reach the disk only then.
    return temp->Close() && written && temp->MoveOver(path);
}

// Gives the SHA-256 digest as 32 hex pairs joined by colons, 95 characters in the form
// "0A:FF:...", or an empty string when GnuTLS cannot compute it.
std::string Fingerprint(gnutls_x509_crt_t certificate)
{
    std::array<unsigned char, 32> digest{};
    size_t size = digest.size();
    if (gnutls_x509_crt_get_fingerprint(certificate, GNUTLS_DIG_SHA256, digest.data(), &size) != 0)
        return {};
    std::string text;
    for (size_t i = 0; i < size; ++i) {
        char pair[4];
        std::snprintf(pair, sizeof pair, i == 0 ? "%02X" : ":%02X", digest[i]);
        text += pair;
    }
    return text;
}

// Checks that the certificate and key are PEM and belong together, and fills in the
// fingerprint.
std::optional<TlsIdentity> Checked(TlsIdentity identity, std::string& problem)
{
    gnutls_certificate_credentials_t rawCredentials = nullptr;
    if (gnutls_certificate_allocate_credentials(&rawCredentials) != 0) {
        problem = "the TLS library cannot start";
        return std::nullopt;
    }
    const UniqueCredentials credentials(rawCredentials);
    // Both views point into identity's strings, so identity must not be moved or changed before
    // the last use of them.
    const gnutls_datum_t certificateText = View(identity.certificatePem);
    const gnutls_datum_t keyText = View(identity.keyPem);
    // These credentials serve only as a test and are freed on return: loading the pair makes
    // GnuTLS parse both texts and compare the key with the certificate.
    if (gnutls_certificate_set_x509_key_mem(credentials.get(), &certificateText, &keyText, GNUTLS_X509_FMT_PEM) < 0) {
        problem = "the certificate and key are not PEM or do not belong together";
        return std::nullopt;
    }
    gnutls_x509_crt_t rawCertificate = nullptr;
    if (gnutls_x509_crt_init(&rawCertificate) != 0) {
        problem = "the TLS library cannot start";
        return std::nullopt;
    }
    const UniqueCertificate certificate(rawCertificate);
    if (gnutls_x509_crt_import(certificate.get(), &certificateText, GNUTLS_X509_FMT_PEM) != 0) {
        problem = "the certificate is not PEM";
        return std::nullopt;
    }
    // If this fails the fingerprint stays empty, but the identity is still returned.
    identity.fingerprint = Fingerprint(certificate.get());
    return identity;
}

// A new self-signed certificate for "localhost" and this machine's loopback address,
// with a new P-256 key; valid for ten years.
std::optional<TlsIdentity> MakeIdentity()
{
    gnutls_x509_privkey_t rawKey = nullptr;
    gnutls_x509_crt_t rawCertificate = nullptr;
    if (gnutls_x509_privkey_init(&rawKey) != 0)
        return std::nullopt;
    const UniqueKey key(rawKey);
    if (gnutls_x509_crt_init(&rawCertificate) != 0)
        return std::nullopt;
    const UniqueCertificate certificate(rawCertificate);

    std::array<unsigned char, 16> serial{};
    if (gnutls_rnd(GNUTLS_RND_NONCE, serial.data(), serial.size()) != 0)
        return std::nullopt;
    // With the top bit set, the serial's encoding would read as negative; 0xF3 becomes 0x73.
    serial[0] &= 0x7F; // a positive number
    const std::time_t now = std::time(nullptr);
    const std::array<unsigned char, 4> loopback{127, 0, 0, 1};
    const char* error = nullptr;
    // Each step runs only if the one before succeeded. The key is generated first because the
    // certificate takes its public part, and signing comes last because the signature covers all
    // fields set before it. Passing the certificate as its own issuer makes it self-signed. The
    // start lies a day back, so a client whose clock runs somewhat behind still accepts it.
    const bool made =
        gnutls_x509_privkey_generate(key.get(), GNUTLS_PK_ECDSA, GNUTLS_CURVE_TO_BITS(GNUTLS_ECC_CURVE_SECP256R1), 0)
            == 0
        && gnutls_x509_crt_set_version(certificate.get(), 3) == 0
        && gnutls_x509_crt_set_serial(certificate.get(), serial.data(), serial.size()) == 0
        && gnutls_x509_crt_set_activation_time(certificate.get(), now - 24 * 3600) == 0
        && gnutls_x509_crt_set_expiration_time(certificate.get(), now + kValiditySeconds) == 0
        && gnutls_x509_crt_set_dn(certificate.get(), kSubject, &error) == 0
        && gnutls_x509_crt_set_subject_alt_name(certificate.get(), GNUTLS_SAN_DNSNAME, "localhost", 9,
                                                GNUTLS_FSAN_APPEND)
            == 0
        && gnutls_x509_crt_set_subject_alt_name(certificate.get(), GNUTLS_SAN_IPADDRESS, loopback.data(),
                                                loopback.size(), GNUTLS_FSAN_APPEND)
            == 0
        && gnutls_x509_crt_set_basic_constraints(certificate.get(), 0, -1) == 0
        && gnutls_x509_crt_set_key_usage(certificate.get(), GNUTLS_KEY_DIGITAL_SIGNATURE) == 0
        && gnutls_x509_crt_set_key_purpose_oid(certificate.get(), GNUTLS_KP_TLS_WWW_SERVER, 0) == 0
        && gnutls_x509_crt_set_key(certificate.get(), key.get()) == 0
        && gnutls_x509_crt_sign2(certificate.get(), certificate.get(), key.get(), GNUTLS_DIG_SHA256, 0) == 0;
    if (!made)
        return std::nullopt;
    // Each frees its own bytes, also when the second export fails after the first succeeded.
    Datum certificateText;
    Datum keyText;
    if (gnutls_x509_crt_export2(certificate.get(), GNUTLS_X509_FMT_PEM, &certificateText.datum) != 0
        || gnutls_x509_privkey_export2(key.get(), GNUTLS_X509_FMT_PEM, &keyText.datum) != 0)
        return std::nullopt;
    // The fingerprint is left empty here; Checked fills it in.
    return TlsIdentity{certificateText.Text(), keyText.Text(), {}};
}

} // namespace

// Puts the files in the store's folder, with the camera number in the name so that several cameras
// can share it: camera 2 gets remote-view-camera2.crt and remote-view-camera2.key.
TlsFiles StationTlsFiles(const std::string& storePath, int cameraNumber)
{
    const std::filesystem::path folder = std::filesystem::path(storePath).parent_path();
    const std::string stem = "remote-view-camera" + std::to_string(cameraNumber);
    return TlsFiles{(folder / (stem + ".crt")).string(), (folder / (stem + ".key")).string()};
}

std::optional<TlsIdentity> StationTlsIdentity(const TlsFiles& files, std::string& problem)
{
    struct stat st {};
    // If either file is missing, a new pair replaces whatever is left of the old one. When both
    // exist but do not load, the error is returned and the files stay untouched.
    const bool haveBoth = ::stat(files.certificatePath.c_str(), &st) == 0 && ::stat(files.keyPath.c_str(), &st) == 0;
    if (haveBoth)
        return LoadTlsIdentity(files, problem);
    std::optional<TlsIdentity> made = MakeIdentity();
    if (!made) {
        problem = "the station's certificate cannot be made";
        return std::nullopt;
    }
    // The key lands first: a certificate without its key would be read as a pair at the
    // next start.
    if (!WriteFileReplacing(files.keyPath, made->keyPem, 0600)
        || !WriteFileReplacing(files.certificatePath, made->certificatePem, 0644)) {
        problem = "the station's certificate cannot be written beside " + files.keyPath;
        return std::nullopt;
    }
    // The new pair passes the same check as a loaded one, which also sets its fingerprint.
    return Checked(std::move(*made), problem);
}

// Reads the certificate before the key and stops at the first failure, so `problem` names the file
// that caused it.
std::optional<TlsIdentity> LoadTlsIdentity(const TlsFiles& files, std::string& problem)
{
    std::optional<std::string> certificate = ReadSmallFile(files.certificatePath, problem);
    if (!certificate)
        return std::nullopt;
    std::optional<std::string> key = ReadSmallFile(files.keyPath, problem);
    if (!key)
        return std::nullopt;
    return Checked(TlsIdentity{std::move(*certificate), std::move(*key), {}}, problem);
}
