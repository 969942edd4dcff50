/*
 * Serves the page, the status, snapshots and live streams through libmicrohttpd. Start checks the
 * settings, builds the option list and starts the daemon, which calls back into Answer through
 * Callbacks. Answer takes a request through path, method, refusal and login before it picks the
 * route. A stream is an MjpegStream given to the library, which pulls bytes from it on the
 * connection's own thread and frees it through FreeStream. These threads share the sources,
 * limiter_, grid_ and stopping_, which the destructor sets before it stops the daemon.
 */
#include "ostrevo/remote/remote_view_server.h"

#include "ostrevo/base/slots.h"
#include "ostrevo/pipeline/jpeg_writer.h"
#include "ostrevo/remote/mjpeg_stream.h"
#include "ostrevo/remote/password_hash.h"
#include "ostrevo/remote/remote_page.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <microhttpd.h>

#include <array>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* kRealm = "Ostrevo";
// Drops the versions that NORMAL brings and adds back TLS 1.3 and 1.2, so older clients fail in
// the handshake.
constexpr const char* kTlsPriorities = "NORMAL:-VERS-ALL:+VERS-TLS1.3:+VERS-TLS1.2";
constexpr size_t kStreamBlockBytes = 16 * 1024;
constexpr int kSendBufferBytes = 128 * 1024;
// A snapshot waits this long for the slot's next picture before it takes the picture the
// view holds.
constexpr std::chrono::milliseconds kSnapshotWait{1500};
constexpr int kSnapshotQuality = 90;

enum class Route { kNone, kPage, kStream, kGridStream, kSnapshot, kStatus };

struct Target {
    Route route = Route::kNone;
    int slot = -1;
};

// The library has already decoded the path's escapes; only these exact paths exist.
Target Find(const std::string& url)
{
    if (url == "/")
        return {Route::kPage};
    if (url == "/status.json")
        return {Route::kStatus};
    if (url == "/stream/grid")
        return {Route::kGridStream};
    for (const auto& [prefix, route] : {std::pair{std::string("/stream/"), Route::kStream},
                                        std::pair{std::string("/snapshot/"), Route::kSnapshot}}) {
        // Exactly one character may follow the prefix: /stream/C gives {kStream, 2}, while
        // /stream/ and /stream/CD fall through to kNone.
        if (url.size() == prefix.size() + 1 && url.compare(0, prefix.size(), prefix) == 0) {
            const int slot = url.back() - 'A';
            if (slot >= 0 && slot < kSlotCount)
                return {route, slot};
        }
    }
    return {};
}

// Destroying drops one reference. Queueing a response takes another, so callers may let theirs go
// right after queueing while the library still sends.
struct ResponseDeleter {
    void operator()(MHD_Response* response) const { MHD_destroy_response(response); }
};
using UniqueResponse = std::unique_ptr<MHD_Response, ResponseDeleter>;

// Headers every answer carries: nothing is cached, framed, sniffed or loaded from
// elsewhere.
void AddSafetyHeaders(MHD_Response* response)
{
    MHD_add_response_header(response, "Cache-Control", "no-store");
    MHD_add_response_header(response, "X-Content-Type-Options", "nosniff");
    MHD_add_response_header(response, "X-Frame-Options", "DENY");
    MHD_add_response_header(response, "Referrer-Policy", "no-referrer");
    MHD_add_response_header(response, "Content-Security-Policy",
                            "default-src 'none'; img-src 'self'; style-src 'unsafe-inline'; frame-ancestors 'none'");
}

UniqueResponse BufferResponse(const void* bytes, size_t sizeBytes, const char* contentType)
{
    // The library copies the bytes, because callers pass local strings and pictures that may be
    // gone before the answer is sent.
    UniqueResponse response(
        MHD_create_response_from_buffer(sizeBytes, const_cast<void*>(bytes), MHD_RESPMEM_MUST_COPY));
    if (response) {
        MHD_add_response_header(response.get(), "Content-Type", contentType);
        AddSafetyHeaders(response.get());
    }
    return response;
}

int Send(MHD_Connection* connection, unsigned status, const std::string& body,
         const char* contentType = "text/plain; charset=utf-8")
{
    const UniqueResponse response = BufferResponse(body.data(), body.size(), contentType);
    return response ? MHD_queue_response(connection, status, response.get()) : MHD_NO;
}

// The text is the key under which the limiter counts, so it leaves out the port: a client that
// reconnects keeps its count. Clients whose address cannot be read share the one record "unknown".
std::string ClientAddress(MHD_Connection* connection)
{
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (info == nullptr || info->client_addr == nullptr)
        return "unknown";
    std::array<char, INET6_ADDRSTRLEN> text{};
    const sockaddr* address = info->client_addr;
    const void* bytes = nullptr;
    if (address->sa_family == AF_INET)
        bytes = &reinterpret_cast<const sockaddr_in*>(address)->sin_addr;
    else if (address->sa_family == AF_INET6)
        bytes = &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
    if (bytes == nullptr || ::inet_ntop(address->sa_family, bytes, text.data(), text.size()) == nullptr)
        return "unknown";
    return text.data();
}

// What the library allocated for the login it read, freed by its own deallocator.
struct LibraryText {
    char* text = nullptr;
    LibraryText() = default;
    LibraryText(const LibraryText&) = delete;
    LibraryText& operator=(const LibraryText&) = delete;
    ~LibraryText() { MHD_free(text); }
};

} // namespace

// Static functions in the shape the C library calls. Their first argument is the pointer
// registered with the callback, a server or a stream, and being nested gives them access to the
// server's private members.
struct RemoteViewServer::Callbacks {
    static MHD_Result Answer(void* server, MHD_Connection* connection, const char* url, const char* method,
                             const char* /*version*/, const char* /*uploadData*/, size_t* uploadDataSize,
                             void** /*requestState*/)
    {
        // A request body is never read: answering at once discards it.
        *uploadDataSize = 0;
        const int result = static_cast<RemoteViewServer*>(server)->Answer(connection, url, method);
        return result == MHD_YES ? MHD_YES : MHD_NO;
    }

    static ssize_t ReadStream(void* stream, uint64_t /*position*/, char* buffer, size_t maxBytes)
    {
        // Read blocks until it has at least one byte or the stream ends, so a buffer with room
        // does not get 0, which would make the library ask again.
        const long count = static_cast<MjpegStream*>(stream)->Read(buffer, maxBytes);
        if (count == MjpegStream::kEnd)
            return MHD_CONTENT_READER_END_OF_STREAM;
        if (count == MjpegStream::kFailed)
            return MHD_CONTENT_READER_END_WITH_ERROR;
        return count;
    }

    // Each connection's send buffer is kept small, so that a client that stops reading
    // holds little of the machine's memory and is found stalled soon.
    static void ConnectionStarted(void* /*server*/, MHD_Connection* connection, void** /*socketState*/,
                                  MHD_ConnectionNotificationCode code)
    {
        if (code != MHD_CONNECTION_NOTIFY_STARTED)
            return;
        const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
        if (info == nullptr)
            return;
        const int bytes = kSendBufferBytes;
        ::setsockopt(info->connect_fd, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
    }

    // The library hands the stream back when its connection ends.
    static void FreeStream(void* stream) { std::unique_ptr<MjpegStream>(static_cast<MjpegStream*>(stream)); }
};

// limiter_ gets its own copy of log_, so log_ has to be declared before it in the class; members
// are built in declaration order.
RemoteViewServer::RemoteViewServer(Key, const RemoteViewSettings& settings, Sources sources, Log log,
                                   LoginLimiter::Clock clock)
    : userName_(settings.userName),
      passwordHash_(settings.passwordHash),
      sources_(std::move(sources)),
      log_(std::move(log)),
      limiter_(std::move(clock), log_)
{
}

std::unique_ptr<RemoteViewServer> RemoteViewServer::Start(const RemoteViewSettings& settings, const TlsIdentity* tls,
                                                          Sources sources, Log log, std::string& problem, Limits limits,
                                                          LoginLimiter::Clock clock)
{
    // Without a usable login no server is started, so a damaged password hash keeps the view shut.
    if (settings.userName.empty() || !ParsePasswordHash(settings.passwordHash)) {
        problem = "no user name and password are set";
        return nullptr;
    }
    if (tls == nullptr && !settings.ServesPlainHttp()) {
        problem = "plain HTTP is served only to this machine";
        return nullptr;
    }
    // Port 0 passes: the system then picks a free port, which is read back into port_ below.
    if (settings.port < 0 || settings.port > 65535) {
        problem = "the port is not between 1 and 65535";
        return nullptr;
    }
    auto server = std::make_unique<RemoteViewServer>(Key{}, settings, std::move(sources), std::move(log),
                                                     std::move(clock));

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(settings.port));
    address.sin_addr.s_addr = htonl(settings.allInterfaces ? INADDR_ANY : INADDR_LOOPBACK);

    // Each connection has a thread because Read blocks while it waits for a picture; on a shared
    // thread one viewer would hold up the others. Poll also avoids the limit select sets on
    // descriptor numbers.
    unsigned flags = MHD_USE_THREAD_PER_CONNECTION | MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL;
    std::vector<MHD_OptionItem> options{
        {MHD_OPTION_SOCK_ADDR, 0, &address},
        {MHD_OPTION_CONNECTION_LIMIT, limits.maxClients, nullptr},
        {MHD_OPTION_CONNECTION_TIMEOUT, static_cast<intptr_t>(limits.stalledClientTimeout.count()), nullptr},
        {MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<intptr_t>(limits.connectionMemoryBytes), nullptr},
        {MHD_OPTION_NOTIFY_CONNECTION, reinterpret_cast<intptr_t>(&Callbacks::ConnectionStarted), server.get()},
    };
    if (tls != nullptr) {
        // The library gets bare pointers to these texts, so the server keeps copies that outlive
        // the caller's identity. They must not change while the daemon runs.
        server->certificatePem_ = tls->certificatePem;
        server->keyPem_ = tls->keyPem;
        flags |= MHD_USE_TLS;
        options.push_back({MHD_OPTION_HTTPS_MEM_CERT, 0, server->certificatePem_.data()});
        options.push_back({MHD_OPTION_HTTPS_MEM_KEY, 0, server->keyPem_.data()});
        options.push_back({MHD_OPTION_HTTPS_PRIORITIES, 0, const_cast<char*>(kTlsPriorities)});
    }
    options.push_back({MHD_OPTION_END, 0, nullptr});

    // The grid has to exist before the daemon, since a request can arrive as soon as the daemon
    // listens and Answer uses grid_.
    server->grid_ = std::make_unique<SlotGridPublisher>(server->sources_.views);
    server->daemon_ = MHD_start_daemon(flags, 0, nullptr, nullptr, &Callbacks::Answer, server.get(),
                                       MHD_OPTION_ARRAY, options.data(), MHD_OPTION_END);
    if (server->daemon_ == nullptr) {
        problem = "port " + std::to_string(settings.port) + " cannot be used (taken by another program?)";
        return nullptr;
    }
    const MHD_DaemonInfo* bound = MHD_get_daemon_info(server->daemon_, MHD_DAEMON_INFO_BIND_PORT);
    server->port_ = bound != nullptr ? bound->port : static_cast<uint16_t>(settings.port);
    return server;
}

RemoteViewServer::~RemoteViewServer()
{
    // The order matters: stopping the daemon waits for the connection threads, and a thread
    // waiting in Read looks at stopping_ about every 200 ms. With the flag set late, an idle
    // stream could hold up the stop for as long as kIdleEnd.
    stopping_ = true;
    if (daemon_ != nullptr)
        MHD_stop_daemon(daemon_);
}

unsigned RemoteViewServer::Clients() const
{
    const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_CURRENT_CONNECTIONS);
    return info != nullptr ? info->num_connections : 0;
}

int RemoteViewServer::Answer(MHD_Connection* connection, const std::string& url, const std::string& method)
{
    // An unknown path or method is answered before the login is looked at, so it does not count as
    // a failed login.
    const Target target = Find(url);
    if (target.route == Route::kNone)
        return Send(connection, MHD_HTTP_NOT_FOUND, "Not found\n");
    if (method != MHD_HTTP_METHOD_GET && method != MHD_HTTP_METHOD_HEAD) {
        // Built by hand because a 405 answer has to name the allowed methods, and Send takes no
        // extra headers.
        const UniqueResponse response = BufferResponse("", 0, "text/plain");
        if (!response)
            return MHD_NO;
        MHD_add_response_header(response.get(), "Allow", "GET, HEAD");
        return MHD_queue_response(connection, MHD_HTTP_METHOD_NOT_ALLOWED, response.get());
    }
    const std::string address = ClientAddress(connection);
    // Comes before LoggedIn, so a refused address costs no slow hash; even the right password is
    // turned away until the time is over.
    if (limiter_.Refused(address))
        return Send(connection, MHD_HTTP_TOO_MANY_REQUESTS, "Too many failed logins; try again later\n");
    if (!LoggedIn(connection, address)) {
        // 15 is the length of the text without its terminator; the two must change together.
        const UniqueResponse response = BufferResponse("Login required\n", 15, "text/plain; charset=utf-8");
        return response ? MHD_queue_basic_auth_fail_response(connection, kRealm, response.get()) : MHD_NO;
    }

    switch (target.route) {
    case Route::kPage: {
        std::vector<int> active;
        for (int slot = 0; slot < kSlotCount; ++slot) {
            // Both are asked, so an active slot that has no picture yet is left off the page. Its
            // stream path is answered all the same and waits for a first picture.
            if (sources_.views[slot].IsActive() && sources_.views[slot].Image())
                active.push_back(slot);
        }
        return Send(connection, MHD_HTTP_OK, RemotePage(sources_.cameraNumber, active), "text/html; charset=utf-8");
    }
    case Route::kStatus:
        return Send(connection, MHD_HTTP_OK, sources_.statusJson(), "application/json");
    case Route::kSnapshot:
        return AnswerSnapshot(connection, target.slot);
    case Route::kStream:
        return AnswerStream(connection, sources_.views[target.slot].Live());
    case Route::kGridStream:
        return AnswerStream(connection, grid_->Picture());
    case Route::kNone:
        break;
    }
    return MHD_NO;
}

bool RemoteViewServer::LoggedIn(MHD_Connection* connection, const std::string& address)
{
    LibraryText password;
    LibraryText user;
    user.text = MHD_basic_auth_get_username_password(connection, &password.text);
    // A request without a login is the browser asking which login to send, not a guess.
    if (user.text == nullptr)
        return false;
    const std::string given = user.text;
    const bool userMatches = SameBytesConstantTime(reinterpret_cast<const uint8_t*>(given.data()), given.size(),
                                                   reinterpret_cast<const uint8_t*>(userName_.data()),
                                                   userName_.size());
    // Worked out before the name's result is looked at, so a wrong user name still costs the slow
    // hash and does not show by a quick answer.
    const bool passwordMatches = password.text != nullptr && PasswordMatches(passwordHash_, password.text);
    // Overwrites the password before LibraryText frees it.
    if (password.text != nullptr)
        std::memset(password.text, 0, std::strlen(password.text));
    if (userMatches && passwordMatches) {
        // Clears the address's record, so earlier slips do not add up with later ones.
        limiter_.RecordSuccess(address);
        return true;
    }
    limiter_.RecordFailure(address);
    return false;
}

int RemoteViewServer::AnswerSnapshot(MHD_Connection* connection, int slot)
{
    LivePicture& live = sources_.views[slot].Live();
    LivePicture::Bytes jpeg;
    {
        // Watching starts before the latest number is read, and the new picture must have a higher
        // one. If 41 was the latest, 42 within 1.5 s is sent; a wait that runs out leaves jpeg
        // empty and leads to the fallback below. The block ends the watch before any encoding.
        const LivePicture::Watch watch = live.StartWatching();
        const uint64_t before = live.Latest().sequence;
        LivePicture::Picture picture = live.WaitNewer(before, kSnapshotWait);
        if (picture.sequence > before)
            jpeg = std::move(picture.jpeg);
    }
    // The shared pointer keeps this frame alive while it is encoded, even if the view moves on to
    // another.
    const std::shared_ptr<const FrameBuffer> image = sources_.views[slot].Image();
    // Nothing new was published (the camera stopped): the picture the view holds.
    if (!jpeg && image && image->IsMeasuredOnly()) {
        jpeg = image->cameraJpeg;
    } else if (!jpeg && image) {
        if (std::optional<std::vector<uint8_t>> encoded = EncodeFrameJpeg(*image, kSnapshotQuality))
            jpeg = std::make_shared<const std::vector<uint8_t>>(std::move(*encoded));
    }
    if (!jpeg)
        return Send(connection, MHD_HTTP_SERVICE_UNAVAILABLE, "No picture\n");
    const UniqueResponse response = BufferResponse(jpeg->data(), jpeg->size(), "image/jpeg");
    return response ? MHD_queue_response(connection, MHD_HTTP_OK, response.get()) : MHD_NO;
}

int RemoteViewServer::AnswerStream(MHD_Connection* connection, LivePicture& picture)
{
    auto stream = std::make_unique<MjpegStream>(picture, stopping_);
    // The size is unknown, so the body runs until ReadStream reports an end. If no response is
    // made, the unique_ptr still owns the stream and frees it.
    UniqueResponse response(MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, kStreamBlockBytes,
                                                               &Callbacks::ReadStream, stream.get(),
                                                               &Callbacks::FreeStream));
    if (!response)
        return MHD_NO;
    // The response owns the stream from here on.
    stream.release();
    MHD_add_response_header(response.get(), "Content-Type", MjpegStream::kContentType);
    AddSafetyHeaders(response.get());
    // If queueing fails, dropping the response's last reference runs FreeStream, so the stream is
    // not lost.
    return MHD_queue_response(connection, MHD_HTTP_OK, response.get());
}
