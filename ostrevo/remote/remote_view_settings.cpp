/*
 * Loads and saves one camera's remote view settings as named values under that camera's own key in
 * the store. Reading and writing follow the same order: start a transaction, set the root, open
 * the key, then touch the values. The key names above each function are shared by both, so a
 * renamed value must change in one place only.
 */
#include "ostrevo/remote/remote_view_settings.h"

#include "common/text_format.h"

namespace {

constexpr const char* kEnabled = "Enabled";
constexpr const char* kPort = "Port";
constexpr const char* kAllInterfaces = "AllInterfaces";
constexpr const char* kPlainHttp = "PlainHttp";
constexpr const char* kUserName = "UserName";
constexpr const char* kPasswordHash = "PasswordHash";
constexpr const char* kCertificateFile = "CertificateFile";
constexpr const char* kKeyFile = "KeyFile";

// Only a stored 1 counts as on; a missing value, or a 2, reads as off.
bool ReadFlag(CRegistryStore& store, const char* name)
{
    return store.ReadDWORD(name, 0) == 1;
}

} // namespace

std::string RemoteViewKeyPath(int cameraNumber)
{
    return StringPrintf("Software\\Tolvane Software\\Ostrevo\\Camera%d\\RemoteView", cameraNumber);
}

std::optional<RemoteViewSettings> ReadRemoteViewSettings(CRegistryStore& store, int cameraNumber)
{
    RemoteViewSettings settings;
    CRegistryStore::Transaction transaction(store, CRegistryStore::Transaction::Mode::Read);
    // Nothing is returned here, unlike below, so a caller can tell a store that cannot be read now
    // from one without settings.
    if (!transaction.Active())
        return std::nullopt;
    // Opened without creating it: a camera never configured yields the defaults, which leave the
    // view disabled.
    if (!store.SetRootKey(CRegistryStore::kLocalMachine) || !store.OpenKey(RemoteViewKeyPath(cameraNumber), false))
        return settings;
    settings.enabled = ReadFlag(store, kEnabled);
    const int32_t port = store.ReadDWORD(kPort, RemoteViewSettings::kDefaultPort);
    // A stored 0 or 70000 is skipped and leaves the default 8443 in place.
    if (port >= 1 && port <= 65535)
        settings.port = port;
    settings.allInterfaces = ReadFlag(store, kAllInterfaces);
    settings.plainHttp = ReadFlag(store, kPlainHttp);
    settings.userName = store.ReadString(kUserName, "");
    settings.passwordHash = store.ReadString(kPasswordHash, "");
    settings.certificateFile = store.ReadString(kCertificateFile, "");
    settings.keyFile = store.ReadString(kKeyFile, "");
    return settings;
}

bool WriteRemoteViewSettings(CRegistryStore& store, int cameraNumber, const RemoteViewSettings& settings)
{
    CRegistryStore::Transaction transaction(store, CRegistryStore::Transaction::Mode::Write);
    // The chain stops at the first failure, so Commit runs only after all eight values were
    // written.
    return transaction.Active() && store.SetRootKey(CRegistryStore::kLocalMachine)
        && store.OpenKey(RemoteViewKeyPath(cameraNumber), true) && store.WriteDWORD(kEnabled, settings.enabled ? 1 : 0)
        && store.WriteDWORD(kPort, settings.port) && store.WriteDWORD(kAllInterfaces, settings.allInterfaces ? 1 : 0)
        && store.WriteDWORD(kPlainHttp, settings.plainHttp ? 1 : 0) && store.WriteString(kUserName, settings.userName)
        && store.WriteString(kPasswordHash, settings.passwordHash)
        && store.WriteString(kCertificateFile, settings.certificateFile) && store.WriteString(kKeyFile, settings.keyFile)
        && transaction.Commit();
}
