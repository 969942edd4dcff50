#pragma once
// A tiny HTTP server on 127.0.0.1 for tests of network cameras: every request gets a
// multipart MJPEG stream ("multipart/x-mixed-replace") of the pictures given, in turn,
// about fifteen a second, until the client leaves or the server stops; or, as a broken
// camera would, an endless stream of bytes that are no picture. Answers may be held until
// the test allows them, as a camera that is still starting takes requests and answers
// none. One thread per client.

#include "common/unique_handles.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LocalMjpegServer {
public:
    enum class Content { Pictures, Garbage };
    enum class Answers { AtOnce, WhenAllowed };

    LocalMjpegServer(std::vector<std::vector<uint8_t>> pictures, Content content = Content::Pictures,
                     Answers answers = Answers::AtOnce)
        : pictures_(std::move(pictures)), content_(content), holding_(answers == Answers::WhenAllowed)
    {
        listener_.Reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        const int on = 1;
        ::setsockopt(listener_.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener_.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
            && ::listen(listener_.Get(), 8) == 0
            && ::getsockname(listener_.Get(), reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port_ = ntohs(address.sin_port);
        acceptor_ = std::thread([this] { Accept(); });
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

    int Port() const { return port_; }
    std::string Url(const std::string& path = "/video.mjpg") const
    {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    // Connections taken.
    int Requests() const { return requests_.load(); }
    // Clients that went away while their answer was held.
    int LeftUnanswered() const { return leftUnanswered_.load(); }
    // Answers the requests held and every later one.
    void AllowAnswers() { holding_ = false; }

private:
    static constexpr std::chrono::milliseconds kPicturePeriod{66};

    void Accept()
    {
        while (!stopping_) {
            pollfd waiting{listener_.Get(), POLLIN, 0};
            if (::poll(&waiting, 1, 50) <= 0)
                continue;
            const int client = ::accept4(listener_.Get(), nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            ++requests_;
            std::lock_guard lock(clientsMutex_);
            clients_.emplace_back([this, client] { Serve(UniqueFd(client)); });
        }
    }

    bool Send(int socket, const void* data, size_t size) const
    {
        const auto* bytes = static_cast<const char*>(data);
        while (size > 0 && !stopping_) {
            const ssize_t sent = ::send(socket, bytes, size, MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            bytes += sent;
            size -= static_cast<size_t>(sent);
        }
        return size == 0;
    }

    void Serve(UniqueFd socket)
    {
        // The request itself does not matter; its end does.
        std::string request;
        char buffer[1024];
        while (request.find("\r\n\r\n") == std::string::npos && !stopping_) {
            pollfd waiting{socket.Get(), POLLIN, 0};
            if (::poll(&waiting, 1, 50) <= 0)
                continue;
            const ssize_t got = ::recv(socket.Get(), buffer, sizeof buffer, 0);
            if (got <= 0)
                return;
            request.append(buffer, static_cast<size_t>(got));
        }
        while (holding_ && !stopping_) {
            pollfd waiting{socket.Get(), POLLIN, 0};
            if (::poll(&waiting, 1, 20) > 0 && ::recv(socket.Get(), buffer, sizeof buffer, 0) <= 0) {
                ++leftUnanswered_;
                return;
            }
        }
        if (content_ == Content::Garbage) {
            const std::string noise(4096, '\x5a');
            while (!stopping_ && Send(socket.Get(), noise.data(), noise.size()))
                std::this_thread::sleep_for(kPicturePeriod);
            return;
        }
        const std::string head = "HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=picture\r\n"
                                 "Cache-Control: no-cache\r\n\r\n";
        if (!Send(socket.Get(), head.data(), head.size()))
            return;
        for (size_t n = 0; !stopping_; ++n) {
            const std::vector<uint8_t>& picture = pictures_[n % pictures_.size()];
            const std::string part = "--picture\r\nContent-Type: image/jpeg\r\nContent-Length: "
                + std::to_string(picture.size()) + "\r\n\r\n";
            if (!Send(socket.Get(), part.data(), part.size()) || !Send(socket.Get(), picture.data(), picture.size())
                || !Send(socket.Get(), "\r\n", 2))
                return;
            std::this_thread::sleep_for(kPicturePeriod);
        }
    }

    std::vector<std::vector<uint8_t>> pictures_;
    Content content_;
    UniqueFd listener_;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> holding_;
    std::atomic<int> requests_{0};
    std::atomic<int> leftUnanswered_{0};
    std::mutex clientsMutex_;
    std::vector<std::thread> clients_;
    std::thread acceptor_;
};
