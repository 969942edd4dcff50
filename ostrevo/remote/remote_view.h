#pragma once
// The station's remote view: its settings in the store and the server they ask for. Off
// by default; when on, served over HTTPS with the station's own certificate (made at
// the first start beside the settings store) or the person's own. A server that cannot
// start leaves the station running without it and says why. Window thread only; the
// server serves on threads of its own.

#include "ostrevo/alarms/alarm_snapshot.h"
#include "ostrevo/pipeline/camera_view.h"
#include "ostrevo/remote/remote_view_server.h"
#include "ostrevo/remote/remote_view_settings.h"

#include <functional>
#include <memory>
#include <string>

class RemoteView {
public:
    // captureRunning and alarms are asked on the server's threads.
    RemoteView(std::string storePath, int cameraNumber, CameraViews& views, std::function<bool()> captureRunning,
               std::function<AlarmSnapshot()> alarms, RemoteViewServer::Log log);

    // Reads the stored settings and starts the server when they ask for it. The reason
    // when it is on but could not start (also written to the log); empty otherwise.
    std::string Load();
    // Stores the settings, then serves as they say. False, with the reason in `problem`,
    // when the store did not take them; otherwise `problem` tells why a server that is
    // on could not start (the settings are kept).
    bool Save(const RemoteViewSettings& settings, std::string& problem);
    void Stop();

    const RemoteViewSettings& Settings() const { return settings_; }
    bool Serving() const { return server_ != nullptr; }
    uint16_t Port() const { return server_ ? server_->Port() : 0; }
    // SHA-256 fingerprint of the certificate served (or of the one that would be), empty
    // when there is none.
    const std::string& Fingerprint() const { return fingerprint_; }
    // The fingerprint of the certificate these settings name, the station's own made when
    // missing; the reason in `problem` when there is none.
    std::string FingerprintFor(const RemoteViewSettings& settings, std::string& problem) const;

private:
    std::string Apply();

    std::string storePath_;
    int cameraNumber_;
    CameraViews& views_;
    std::function<bool()> captureRunning_;
    std::function<AlarmSnapshot()> alarms_;
    RemoteViewServer::Log log_;
    RemoteViewSettings settings_;
    std::string fingerprint_;
    std::unique_ptr<RemoteViewServer> server_;
};
