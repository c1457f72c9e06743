#pragma once

#include "client/BuiltRequest.h"
#include "client/ClientError.h"

#include <QByteArray>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

class CurlMulti;

// One HTTP request run by libcurl on the client's worker thread: reports the
// response head, the body a read at a time and the completion. A request
// fails with timedOut when no bytes move for the request's time-out. Made,
// used and destroyed on the worker thread only; the worker's CurlMulti keeps
// it alive while it runs.
class NetworkTask : public std::enable_shared_from_this<NetworkTask> {
public:
    explicit NetworkTask(BuiltRequest request);
    ~NetworkTask();
    NetworkTask(const NetworkTask&) = delete;
    NetworkTask& operator=(const NetworkTask&) = delete;

    // The response head arrived: with the first bytes of the body, or at the
    // end of a response without one. Returning false stops the request
    // without reading the body; it then completes as cancelled.
    std::function<bool(const HTTPResponseInfo&)> onResponse;
    // Everything of the body that one pass over the network brought: many
    // events at a time when they arrive faster than they are read.
    std::function<void(const QByteArray&)> onData;
    // Called once: nullopt when the response ended normally.
    std::function<void(const std::optional<URLError>&)> onComplete;

    void start();
    // Stops the request; no callback follows. Callable from inside a callback.
    void cancel();

    // The error of a failed transfer, from libcurl's result code, the
    // system's error number of a failed connection and libcurl's own words
    // (kept as the description where nothing plainer says the same).
    static URLError transferError(int curlCode, int osErrno, const QString& detail);
    // The proxy an https address gets from the environment beyond what
    // libcurl reads itself: http_proxy when no https_proxy or all_proxy is
    // set, as Qt's network access did. nullopt: libcurl's own choice stands.
    static std::optional<QByteArray> environmentProxyFallback(const QUrl& url);

private:
    friend class CurlMulti;
    using Clock = std::chrono::steady_clock;

    static size_t receiveBody(char* data, size_t size, size_t count, void* self);
    static size_t receiveHeader(char* data, size_t size, size_t count, void* self);
    bool configure();
    // Driven by CurlMulti after each pass over the network; returns the
    // body bytes handed on.
    qsizetype afterPass(Clock::time_point now);
    void finish(int curlCode);
    bool idleExpired(Clock::time_point now) const;
    Clock::time_point deadline() const;
    void timeOut();

    bool deliverHead();
    void deliverBody();
    void stop();
    void complete(const std::optional<URLError>& error);

    BuiltRequest m_request;
    void* m_easy = nullptr;        // CURL*
    void* m_headerList = nullptr;  // curl_slist*
    CurlMulti* m_multi = nullptr;  // while added
    QByteArray m_errorBuffer;
    QByteArray m_received;                           // body bytes not yet handed on
    QList<QPair<QByteArray, QByteArray>> m_headers;  // of the latest response head
    bool m_moved = false;                            // bytes arrived since the last pass
    Clock::time_point m_lastMoved;
    qint64 m_uploaded = 0;
    bool m_uploading = false;
    bool m_headDelivered = false;
    bool m_stopped = false;    // the body is no longer wanted
    bool m_completed = false;  // no callback may follow
};

}  // namespace quorvel
