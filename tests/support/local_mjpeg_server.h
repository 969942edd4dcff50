#pragma once
// A tiny HTTP server on 127.0.0.1 for tests of network cameras: every request gets a
// multipart MJPEG stream ("multipart/x-mixed-replace") of the parts given, in turn, about
// fifteen a second, until the client leaves or the server stops; or, as a broken camera
// would, an endless stream of bytes that are no picture. Answers may be held until the
// test allows them, as a camera that is still starting takes requests and answers none.
//
// A hostile camera's stream is a list of parts: any bytes as a picture, a part that no
// boundary ever ends, or a part whose length header announces far more than follows.
// The last two send their filler as fast as the client takes it, up to kEndlessPartLimit,
// and then hold the connection silent. An endless part is sent to one connection only,
// later ones skip it: a camera that misbehaved once sends good pictures to a client that
// connects again. A server may take the port another one left, as a camera restarted in
// another mode comes back at the same address.
//
// Bounded: at most kMaxConnections connections are served (later ones are closed at
// once), nothing is sent faster than the client reads, and everything ends with the
// server. One thread per client.

#include "common/unique_handles.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

class LocalMjpegServer {
public:
    enum class Content { Pictures, Garbage };
    enum class Answers { AtOnce, WhenAllowed };

    // What an endless part announces as its length, when it announces one: 1 GiB.
    static constexpr int64_t kAnnouncedLength = int64_t{1} << 30;
    // What an endless part sends before it falls silent: eight times what a station takes
    // without a whole picture, so a station that gives up does so long before.
    static constexpr int64_t kEndlessPartLimit = int64_t{256} << 20;
    static constexpr int kMaxConnections = 32;

    struct Part {
        enum class Kind {
            Picture,         // the bytes, whatever they are, as one part
            WithoutBoundary, // the bytes again and again, and no boundary ever after them
            LongerThanSent,  // announced as kAnnouncedLength long, then the bytes again and again
        };
        Kind kind = Kind::Picture;
        std::vector<uint8_t> bytes;

        static Part Picture(std::vector<uint8_t> bytes) { return {Kind::Picture, std::move(bytes)}; }
        static Part WithoutBoundary(std::vector<uint8_t> filler) { return {Kind::WithoutBoundary, std::move(filler)}; }
        static Part LongerThanSent(std::vector<uint8_t> filler) { return {Kind::LongerThanSent, std::move(filler)}; }
    };
    // What every connection is sent: the parts in turn, then from repeatFrom on again.
    struct Stream {
        std::vector<Part> parts;
        size_t repeatFrom = 0;
    };

    LocalMjpegServer(std::vector<std::vector<uint8_t>> pictures, Content content = Content::Pictures,
                     Answers answers = Answers::AtOnce)
        : stream_(PictureStream(std::move(pictures))), content_(content), holding_(answers == Answers::WhenAllowed)
    {
        Listen(0);
    }

    // A camera at this port (kAnyPort: any free one) sending the stream to every connection.
    static constexpr int kAnyPort = 0;
    LocalMjpegServer(Stream stream, int port)
        : stream_(std::move(stream)), content_(Content::Pictures), holding_(false)
    {
        Listen(port);
    }

    ~LocalMjpegServer()
    {
        stopping_ = true;
        acceptor_.join();
        std::lock_guard lock(clientsMutex_);
        for (std::thread& client : clients_)
            client.join();
    }
    LocalMjpegServer(const LocalMjpegServer&) = delete;
    LocalMjpegServer& operator=(const LocalMjpegServer&) = delete;

    // 0 when the port could not be had.
    int Port() const { return port_; }
    std::string Url(const std::string& path = "/video.mjpg") const
    {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    // Connections taken.
    int Requests() const { return requests_.load(); }
    // Clients that went away while their answer was held.
    int LeftUnanswered() const { return leftUnanswered_.load(); }
    // Picture parts sent whole, over all connections.
    int PartsSent() const { return partsSent_.load(); }
    // The bytes of the endless part its client had been sent when it went away; nothing
    // while no client has left one.
    std::optional<int64_t> EndlessPartBytesWhenLeft() const
    {
        const int64_t sent = endlessPartLeftAfter_.load();
        return sent < 0 ? std::nullopt : std::optional<int64_t>(sent);
    }
    // Answers the requests held and every later one.
    void AllowAnswers() { holding_ = false; }

private:
    static constexpr std::chrono::milliseconds kPicturePeriod{66};
    static constexpr int kPollMs = 50;

    static Stream PictureStream(std::vector<std::vector<uint8_t>> pictures)
    {
        Stream stream;
        for (std::vector<uint8_t>& picture : pictures)
            stream.parts.push_back(Part::Picture(std::move(picture)));
        return stream;
    }

    void Listen(int port)
    {
        listener_.Reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        const int on = 1;
        ::setsockopt(listener_.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        socklen_t length = sizeof address;
        if (::bind(listener_.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
            && ::listen(listener_.Get(), 8) == 0
            && ::getsockname(listener_.Get(), reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] { Accept(); });
    }

    void Accept()
    {
        while (!stopping_) {
            pollfd waiting{listener_.Get(), POLLIN, 0};
            if (::poll(&waiting, 1, kPollMs) <= 0)
                continue;
            UniqueFd client(::accept4(listener_.Get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (!client)
                continue;
            if (requests_++ >= kMaxConnections)
                continue;
            std::lock_guard lock(clientsMutex_);
            clients_.emplace_back([this, socket = client.Release()] { Serve(UniqueFd(socket)); });
        }
    }

    // Sends everything unless the client leaves or the server stops; never blocks for
    // longer than a poll, so a client that stops reading cannot hold the server's end.
    bool Send(int socket, const void* data, size_t size) const
    {
        const auto* bytes = static_cast<const char*>(data);
        while (size > 0 && !stopping_) {
            pollfd writable{socket, POLLOUT, 0};
            const int ready = ::poll(&writable, 1, kPollMs);
            if (ready < 0 || (ready > 0 && (writable.revents & (POLLERR | POLLHUP))))
                return false;
            if (ready == 0)
                continue;
            const ssize_t sent = ::send(socket, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                continue;
            if (sent <= 0)
                return false;
            bytes += sent;
            size -= static_cast<size_t>(sent);
        }
        return size == 0;
    }
    bool Send(int socket, const std::string& text) const { return Send(socket, text.data(), text.size()); }

    // Whether the client closed its end; waits up to one poll.
    static bool ClientLeft(int socket)
    {
        pollfd waiting{socket, POLLIN, 0};
        char byte;
        return ::poll(&waiting, 1, kPollMs) > 0 && ::recv(socket, &byte, 1, MSG_DONTWAIT) <= 0;
    }

    void Serve(UniqueFd socket)
    {
        // The request itself does not matter; its end does.
        std::string request;
        char buffer[1024];
        while (request.find("\r\n\r\n") == std::string::npos && !stopping_) {
            pollfd waiting{socket.Get(), POLLIN, 0};
            if (::poll(&waiting, 1, kPollMs) <= 0)
                continue;
            const ssize_t got = ::recv(socket.Get(), buffer, sizeof buffer, 0);
            if (got <= 0)
                return;
            request.append(buffer, static_cast<size_t>(got));
        }
        while (holding_ && !stopping_) {
            if (ClientLeft(socket.Get())) {
                ++leftUnanswered_;
                return;
            }
        }
        if (content_ == Content::Garbage) {
            const std::string noise(4096, '\x5a');
            while (!stopping_ && Send(socket.Get(), noise))
                std::this_thread::sleep_for(kPicturePeriod);
            return;
        }
        const std::vector<Part>& parts = stream_.parts;
        if (parts.empty()
            || !Send(socket.Get(), "HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=picture\r\n"
                                   "Cache-Control: no-cache\r\n\r\n"))
            return;
        const size_t repeatFrom = std::min(stream_.repeatFrom, parts.size() - 1);
        // An endless part goes to one connection only: a round of nothing else would send
        // nothing forever to the others.
        const bool roundsHavePictures
            = std::any_of(parts.begin() + static_cast<std::ptrdiff_t>(repeatFrom), parts.end(),
                          [](const Part& part) { return part.kind == Part::Kind::Picture; });
        for (size_t n = 0; !stopping_; ++n) {
            if (n == parts.size()) {
                if (!roundsHavePictures)
                    return;
                n = repeatFrom;
            }
            const Part& part = parts[n];
            if (part.kind != Part::Kind::Picture) {
                if (!endlessPartSent_.exchange(true)) {
                    SendEndless(socket.Get(), part);
                    return;
                }
                continue;
            }
            const std::string head = "--picture\r\nContent-Type: image/jpeg\r\nContent-Length: "
                + std::to_string(part.bytes.size()) + "\r\n\r\n";
            if (!Send(socket.Get(), head) || !Send(socket.Get(), part.bytes.data(), part.bytes.size())
                || !Send(socket.Get(), "\r\n"))
                return;
            ++partsSent_;
            std::this_thread::sleep_for(kPicturePeriod);
        }
    }

    // The part's filler as fast as the client takes it, then silence, until the client
    // leaves (recorded) or the server stops.
    void SendEndless(int socket, const Part& part)
    {
        std::string head = "--picture\r\nContent-Type: image/jpeg\r\n";
        if (part.kind == Part::Kind::LongerThanSent)
            head += "Content-Length: " + std::to_string(kAnnouncedLength) + "\r\n";
        if (!Send(socket, head + "\r\n") || part.bytes.empty())
            return;
        int64_t sent = 0;
        bool clientLeft = false;
        while (!stopping_ && !clientLeft && sent < kEndlessPartLimit) {
            const size_t size = static_cast<size_t>(std::min<int64_t>(part.bytes.size(), kEndlessPartLimit - sent));
            if (!Send(socket, part.bytes.data(), size)) {
                clientLeft = !stopping_;
                break;
            }
            sent += static_cast<int64_t>(size);
        }
        while (!stopping_ && !clientLeft)
            clientLeft = ClientLeft(socket);
        if (clientLeft)
            endlessPartLeftAfter_.store(sent);
    }

    Stream stream_;
    Content content_;
    UniqueFd listener_;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> holding_;
    std::atomic<int> requests_{0};
    std::atomic<int> leftUnanswered_{0};
    std::atomic<int> partsSent_{0};
    std::atomic<bool> endlessPartSent_{false};
    std::atomic<int64_t> endlessPartLeftAfter_{-1};
    std::mutex clientsMutex_;
    std::vector<std::thread> clients_;
    std::thread acceptor_;
};
