#pragma once

// A bare HTTP/1.1 server on 127.0.0.1, on POSIX sockets, for what a
// ready-made server will not do on purpose: keep silent after a request,
// reset a connection, notice a client walking away from an answer, take
// requests meant for another host as a proxy does. One thread per
// connection; the requests on a connection are read in turn.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quorvel::test {

class LoopbackServer {
public:
    struct Request {
        int connection = 0;       // 1 for the first connection accepted
        std::string requestLine;  // e.g. "POST /v1/responses HTTP/1.1"
        std::string head;         // the header lines
        std::string body;
    };
    struct Reply {
        enum class End {
            keepOpen,  // the connection waits for the next request
            close,     // closed after the bytes
            reset,     // reset after the bytes (no orderly close)
            silence,   // nothing more is sent; the connection stays until the client goes
        };
        Reply() = default;
        Reply(std::string b, End e) : bytes(std::move(b)), end(e) {}

        std::string bytes;  // written as they are: head and body, or a part of them
        End end = End::keepOpen;
        // Written after bytes, once every repeatMs, until the client goes.
        std::string repeat;
        int repeatMs = 0;
    };
    using Handler = std::function<Reply(const Request&)>;

    explicit LoopbackServer(Handler handler) : m_handler(std::move(handler)) {}
    ~LoopbackServer() { stop(); }
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    bool start()
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        if (m_listener < 0)
            return false;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(m_listener, 16) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return false;
        m_port = ntohs(address.sin_port);
        m_acceptor = std::thread([this] { acceptLoop(); });
        return true;
    }

    void stop()
    {
        m_stopping = true;
        if (m_acceptor.joinable())
            m_acceptor.join();
        std::vector<std::thread> threads;
        {
            std::lock_guard lock(m_mutex);
            threads.swap(m_threads);
        }
        for (auto& t : threads)
            t.join();
        if (m_listener >= 0)
            ::close(m_listener);
        m_listener = -1;
    }

    int port() const { return m_port; }
    std::vector<Request> requests() const
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }
    int connections() const { return m_connections; }
    // Answers (repeating or silent) the client walked away from.
    int abandoned() const { return m_abandoned; }

private:
    // Waits for the socket to be readable; false when stopping.
    bool readable(int fd, int timeoutMs)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!m_stopping) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0)
                return true;
            if (timeoutMs >= 0 && std::chrono::steady_clock::now() >= until)
                return false;
        }
        return false;
    }

    void acceptLoop()
    {
        while (!m_stopping) {
            if (!readable(m_listener, 50))
                continue;
            const int fd = ::accept(m_listener, nullptr, nullptr);
            if (fd < 0)
                continue;
            const int id = ++m_connections;
            std::lock_guard lock(m_mutex);
            m_threads.emplace_back([this, fd, id] { serve(fd, id); });
        }
    }

    // Reads more bytes into buffer; false when the client closed or stopping.
    bool readMore(int fd, std::string& buffer)
    {
        if (!readable(fd, -1))
            return false;
        char chunk[65536];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        buffer.append(chunk, std::size_t(n));
        return true;
    }

    bool send(int fd, const std::string& bytes)
    {
        std::size_t at = 0;
        while (at < bytes.size()) {
            const ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            at += std::size_t(n);
        }
        return true;
    }

    // True once the client has closed its end.
    static bool hungUp(int fd)
    {
        pollfd p{fd, POLLIN | POLLRDHUP, 0};
        if (::poll(&p, 1, 0) <= 0)
            return false;
        if (p.revents & (POLLRDHUP | POLLHUP | POLLERR))
            return true;
        char c;
        return ::recv(fd, &c, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
    }

    void serve(int fd, int connection)
    {
        std::string buffer;
        for (;;) {
            std::size_t headEnd;
            while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos)
                if (!readMore(fd, buffer))
                    return finish(fd);
            Request request;
            request.connection = connection;
            const std::string head = buffer.substr(0, headEnd);
            const std::size_t lineEnd = head.find("\r\n");
            request.requestLine = head.substr(0, lineEnd);
            request.head = lineEnd == std::string::npos ? std::string() : head.substr(lineEnd + 2);
            std::size_t length = 0;
            for (std::size_t at = 0; at < request.head.size();) {
                std::size_t end = request.head.find("\r\n", at);
                if (end == std::string::npos)
                    end = request.head.size();
                const std::string line = request.head.substr(at, end - at);
                if (line.size() > 15 && strncasecmp(line.c_str(), "content-length:", 15) == 0)
                    length = std::stoul(line.substr(15));
                at = end + 2;
            }
            buffer.erase(0, headEnd + 4);
            while (buffer.size() < length)
                if (!readMore(fd, buffer))
                    return finish(fd);
            request.body = buffer.substr(0, length);
            buffer.erase(0, length);
            {
                std::lock_guard lock(m_mutex);
                m_requests.push_back(request);
            }
            const Reply reply = m_handler(request);
            if (!send(fd, reply.bytes))
                return finish(fd);
            if (!reply.repeat.empty()) {
                while (!m_stopping && !hungUp(fd) && send(fd, reply.repeat))
                    std::this_thread::sleep_for(std::chrono::milliseconds(reply.repeatMs));
                if (!m_stopping)
                    ++m_abandoned;
                return finish(fd);
            }
            switch (reply.end) {
            case Reply::End::keepOpen: break;
            case Reply::End::close: return finish(fd);
            case Reply::End::reset: {
                linger hard{1, 0};
                ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
                return finish(fd);
            }
            case Reply::End::silence:
                while (!m_stopping && !hungUp(fd))
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                if (!m_stopping)
                    ++m_abandoned;
                return finish(fd);
            }
        }
    }

    static void finish(int fd) { ::close(fd); }

    Handler m_handler;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_connections{0};
    std::atomic<int> m_abandoned{0};
    std::thread m_acceptor;
    mutable std::mutex m_mutex;
    std::vector<std::thread> m_threads;
    std::vector<Request> m_requests;
};

// A complete response with a Content-Length.
inline std::string httpResponse(const std::string& body, const std::string& type = "text/event-stream",
                                int status = 200)
{
    return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: " + type +
           "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace quorvel::test
