/*
 * Ties the stored settings, the TLS identity and the running server together. Load and Save bring
 * settings_ up to date and hand over to Apply, which stops the old server, finds the certificate
 * and starts a new server if the settings ask for one. Problems come back as text for the caller,
 * and a server that fails to start leaves server_ empty.
 */
#include "ostrevo/remote/remote_view.h"

#include "common/registry_store.h"
#include "ostrevo/remote/station_status.h"
#include "ostrevo/remote/tls_identity.h"

namespace {

std::optional<TlsIdentity> IdentityFor(const RemoteViewSettings& settings, const std::string& storePath,
                                       int cameraNumber, std::string& problem)
{
    if (settings.OwnCertificate())
        return LoadTlsIdentity(TlsFiles{settings.certificateFile, settings.keyFile}, problem);
    return StationTlsIdentity(StationTlsFiles(storePath, cameraNumber), problem);
}

} // namespace

RemoteView::RemoteView(std::string storePath, int cameraNumber, CameraViews& views,
                       std::function<bool()> captureRunning, std::function<AlarmSnapshot()> alarms,
                       RemoteViewServer::Log log)
    : storePath_(std::move(storePath)),
      cameraNumber_(cameraNumber),
      views_(views),
      captureRunning_(std::move(captureRunning)),
      alarms_(std::move(alarms)),
      log_(std::move(log))
{
}

std::string RemoteView::Load()
{
    CRegistryStore store(storePath_, CRegistryStore::Access::ReadOnly);
    // With nothing stored, settings_ keeps its present values and Apply works with those.
    if (const std::optional<RemoteViewSettings> stored = ReadRemoteViewSettings(store, cameraNumber_))
        settings_ = *stored;
    return Apply();
}

bool RemoteView::Save(const RemoteViewSettings& settings, std::string& problem)
{
    CRegistryStore store(storePath_);
    // Storing comes first: on failure settings_ and the running server stay as they were.
    if (!WriteRemoteViewSettings(store, cameraNumber_, settings)) {
        problem = "The settings could not be saved to " + storePath_ + ".";
        return false;
    }
    settings_ = settings;
    problem = Apply();
    return true;
}

void RemoteView::Stop()
{
    server_.reset();
}

std::string RemoteView::FingerprintFor(const RemoteViewSettings& settings, std::string& problem) const
{
    // Works on the settings passed in and leaves settings_ and server_ alone, so settings not yet
    // saved can be tried.
    const std::optional<TlsIdentity> identity = IdentityFor(settings, storePath_, cameraNumber_, problem);
    return identity ? identity->fingerprint : std::string();
}

std::string RemoteView::Apply()
{
    // The old server goes first, since the new one may need the same port.
    server_.reset();
    // The station's own certificate is made at the first start even while the view is
    // off, so the dialog can show its fingerprint before anyone connects.
    std::string problem;
    const std::optional<TlsIdentity> identity = IdentityFor(settings_, storePath_, cameraNumber_, problem);
    fingerprint_ = identity ? identity->fingerprint : std::string();
    if (!settings_.enabled)
        return {};
    const bool plain = settings_.ServesPlainHttp();
    // Plain HTTP needs no certificate, so a missing identity stops just an HTTPS server.
    if (!identity && !plain) {
        log_("Remote view not started: " + problem);
        return problem;
    }
    // The lambda runs on server threads and uses this object's members; server_ is declared last
    // and so destroyed first, before what the lambda reads.
    RemoteViewServer::Sources sources{views_, cameraNumber_, [this] {
                                          return StationStatusJson(cameraNumber_, captureRunning_(), views_, alarms_());
                                      }};
    server_ = RemoteViewServer::Start(settings_, plain ? nullptr : &*identity, std::move(sources), log_, problem);
    if (!server_) {
        log_("Remote view not started: " + problem);
        return problem;
    }
    log_("Remote view: serving " + std::string(plain ? "http" : "https") + " on "
         + (settings_.allInterfaces ? "all interfaces" : "this machine only") + ", port "
         + std::to_string(server_->Port()));
    return {};
}
