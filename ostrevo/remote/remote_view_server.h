#pragma once
// The remote view: an HTTPS server (libmicrohttpd over GnuTLS) that shows the station's
// slots to a browser or a home-automation system. It answers only these addresses, each
// behind HTTP Basic login over TLS:
//   /               the page with every active slot's live picture
//   /stream/A..H    the slot's pictures as an MJPEG stream
//   /stream/grid    every active slot in one picture, as an MJPEG stream
//   /snapshot/A..H  the slot's newest picture as a JPEG
//   /status.json    the station's and its slots' status
// and 404 to any other; no address reaches the file system. Wrong logins are limited per
// client address (LoginLimiter). At most Limits::maxClients connections; each has its own
// thread, so a client that stops reading only holds back itself, and is dropped once it
// took nothing for Limits::stalledClientTimeout. Created and destroyed on one thread;
// the requests are served on the server's own threads.

#include "ostrevo/pipeline/camera_view.h"
#include "ostrevo/remote/login_limiter.h"
#include "ostrevo/remote/remote_view_settings.h"
#include "ostrevo/remote/slot_grid.h"
#include "ostrevo/remote/tls_identity.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct MHD_Connection;
struct MHD_Daemon;

struct RemoteViewLimits {
    unsigned maxClients = 16;
    std::chrono::seconds stalledClientTimeout{15};
    // What the library may hold per connection: the request's headers and the bytes
    // being sent. A request whose headers do not fit is refused.
    size_t connectionMemoryBytes = 32 * 1024;
};

class RemoteViewServer {
public:
    struct Sources {
        CameraViews& views;
        int cameraNumber = 1;
        // The station's status as JSON; called on the server's threads.
        std::function<std::string()> statusJson;
    };
    using Limits = RemoteViewLimits;
    using Log = LoginLimiter::Log;

    // Starts serving on settings.port (0: any free port) with the identity, or in plain
    // HTTP when tls is null, which settings.ServesPlainHttp() must allow. Nothing, with
    // the reason in `problem`, when it cannot start (port taken, no login set, ...).
    static std::unique_ptr<RemoteViewServer> Start(const RemoteViewSettings& settings, const TlsIdentity* tls,
                                                   Sources sources, Log log, std::string& problem,
                                                   Limits limits = Limits{},
                                                   LoginLimiter::Clock clock = std::chrono::steady_clock::now);
    // Only Start makes a server: nothing else can make the key its constructor takes.
    class Key {
        friend class RemoteViewServer;
        Key() = default;
    };
    RemoteViewServer(Key, const RemoteViewSettings& settings, Sources sources, Log log, LoginLimiter::Clock clock);
    ~RemoteViewServer();
    RemoteViewServer(const RemoteViewServer&) = delete;
    RemoteViewServer& operator=(const RemoteViewServer&) = delete;

    uint16_t Port() const { return port_; }
    // Connections open now.
    unsigned Clients() const;

private:
    // The library's callbacks, which call the members below.
    struct Callbacks;
    friend struct Callbacks;

    int Answer(MHD_Connection* connection, const std::string& url, const std::string& method);
    bool LoggedIn(MHD_Connection* connection, const std::string& address);
    int AnswerSnapshot(MHD_Connection* connection, int slot);
    int AnswerStream(MHD_Connection* connection, LivePicture& picture);

    std::string userName_;
    std::string passwordHash_;
    Sources sources_;
    Log log_;
    LoginLimiter limiter_;
    // Kept for the daemon's life: the library reads them when a client connects.
    std::string certificatePem_;
    std::string keyPem_;
    std::atomic<bool> stopping_{false};
    // Outlives the daemon, whose streams read its picture.
    std::unique_ptr<SlotGridPublisher> grid_;
    MHD_Daemon* daemon_ = nullptr; // owned; stopped in the destructor
    uint16_t port_ = 0;
};
