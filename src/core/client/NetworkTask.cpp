#include "client/NetworkTask.h"

#include "client/CurlMulti.h"

#include <curl/curl.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace quorvel {

namespace {
// Reads take whatever the socket holds, up to this: at a fast stream that is
// many events per read instead of one read per packet.
constexpr long kReceiveBufferBytes = 512 * 1024;
// A long conversation or a recording leaves in few writes.
constexpr long kSendBufferBytes = 512 * 1024;
// As many as Qt's network access followed.
constexpr long kMaxRedirects = 50;

CURL* curlOf(void* handle)
{
    return static_cast<CURL*>(handle);
}

bool isSet(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}
}  // namespace

NetworkTask::NetworkTask(BuiltRequest request) : m_request(std::move(request)) {}

NetworkTask::~NetworkTask()
{
    if (m_multi)
        m_multi->remove(this);
    if (m_easy)
        curl_easy_cleanup(curlOf(m_easy));
    if (m_headerList)
        curl_slist_free_all(static_cast<curl_slist*>(m_headerList));
}

URLError NetworkTask::transferError(int curlCode, int osErrno, const QString& detail)
{
    URLError error{URLError::unknown, detail};
    switch (CURLcode(curlCode)) {
    case CURLE_UNSUPPORTED_PROTOCOL: error.code = URLError::unsupportedURL; break;
    case CURLE_URL_MALFORMAT: error.code = URLError::badURL; break;
    case CURLE_COULDNT_RESOLVE_HOST: error.code = URLError::cannotFindHost; break;
    case CURLE_COULDNT_CONNECT:
        // No route to any network at all is being offline, not a host that refuses.
        error.code = osErrno == ENETUNREACH || osErrno == ENETDOWN ? URLError::notConnectedToInternet
                                                                   : URLError::cannotConnectToHost;
        // The system's own words ("Connection refused"), without libcurl's
        // address and timing around them.
        if (osErrno != 0)
            error.description = QString::fromStdString(std::generic_category().message(osErrno));
        break;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_PROXY:
    case CURLE_INTERFACE_FAILED: error.code = URLError::cannotConnectToHost; break;
    // The connection went away mid-answer, or before any of it: whatever
    // arrived is all there is.
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_HTTP2_STREAM:
        error.code = URLError::networkConnectionLost;
        error.description = QStringLiteral("The network connection was lost.");
        break;
    case CURLE_OPERATION_TIMEDOUT:
        error.code = URLError::timedOut;
        error.description = QStringLiteral("The request timed out.");
        break;
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_BAD_CONTENT_ENCODING: error.code = URLError::badServerResponse; break;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CLIENTCERT:
    case CURLE_USE_SSL_FAILED: error.code = URLError::secureConnectionFailed; break;
    case CURLE_ABORTED_BY_CALLBACK: error.code = URLError::cancelled; break;
    default: break;
    }
    return error;
}

std::optional<QByteArray> NetworkTask::environmentProxyFallback(const QUrl& url)
{
    // libcurl takes https_proxy (or HTTPS_PROXY, or all_proxy) for https and
    // never http_proxy; Qt's network access fell back to http_proxy, and a
    // proxy set up for it keeps working.
    if (url.scheme() != QLatin1String("https") || isSet("https_proxy") || isSet("HTTPS_PROXY") || isSet("all_proxy") ||
        isSet("ALL_PROXY") || !isSet("http_proxy"))
        return std::nullopt;
    return QByteArray(std::getenv("http_proxy"));
}

bool NetworkTask::configure()
{
    CURL* curl = curl_easy_init();
    if (!curl)
        return false;
    m_easy = curl;
    m_errorBuffer = QByteArray(CURL_ERROR_SIZE, '\0');

    const QByteArray url = m_request.url.toEncoded();
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are followed only where they stay as safe.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR,
                     m_request.url.scheme() == QLatin1String("https") ? "https" : "http,https");
    // The key goes to the host it was given for: a redirect elsewhere (host,
    // port or scheme) drops the Authorization field.
    curl_easy_setopt(curl, CURLOPT_UNRESTRICTED_AUTH, 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // A request stopped while its host name is being looked up leaves the
    // lookup to finish on its own thread instead of waiting for it: the
    // worker thread serves every other request meanwhile.
    curl_easy_setopt(curl, CURLOPT_QUICK_EXIT, 1L);
    // A request's head and body leave at once, never held back waiting for
    // the acknowledgement of a previous segment.
    curl_easy_setopt(curl, CURLOPT_TCP_NODELAY, 1L);
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
    curl_easy_setopt(curl, CURLOPT_UPLOAD_BUFFERSIZE, kSendBufferBytes);
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_2TLS));
    curl_easy_setopt(curl, CURLOPT_PIPEWAIT, 1L);
    // Every encoding libcurl can decode, as Qt offered them.
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, m_errorBuffer.data());
    curl_easy_setopt(curl, CURLOPT_PRIVATE, this);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &NetworkTask::receiveBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &NetworkTask::receiveHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, this);
    if (const auto proxy = environmentProxyFallback(m_request.url))
        curl_easy_setopt(curl, CURLOPT_PROXY, proxy->constData());

    const QByteArray& method = m_request.method;
    const QByteArray& body = m_request.body;
    if (method == "GET" && body.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else {
        // The body is sent from where it lies, with its Content-Length.
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.constData());
        if (method != "POST")
            curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.constData());
        m_uploading = !body.isEmpty();
    }

    curl_slist* list = nullptr;
    bool failed = false;
    auto add = [&list, &failed](const QByteArray& line) {
        if (curl_slist* longer = curl_slist_append(list, line.constData()))
            list = longer;
        else
            failed = true;
    };
    for (const auto& [name, value] : m_request.headers) {
        // How the body is framed is the transport's business: never chunked.
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0 ||
            name.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0)
            continue;
        // "Name;" is libcurl's way of sending a field with no value.
        add(value.isEmpty() ? name + ';' : name + ": " + value);
    }
    if (!m_request.hasHeader("User-Agent"))
        add("User-Agent: Mozilla/5.0");  // what Qt's network access sent
    // libcurl would ask large bodies to wait for "100 Continue"; a service
    // that never sends one costs a second's wait.
    if (!m_request.hasHeader("Expect"))
        add("Expect:");
    m_headerList = list;
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    return !failed;
}

void NetworkTask::start()
{
    CurlMulti* multi = CurlMulti::current();
    if (!multi || !configure()) {
        complete(URLError{URLError::unknown, QStringLiteral("The request could not be started.")});
        return;
    }
    m_lastMoved = Clock::now();
    if (!multi->add(shared_from_this()))
        complete(URLError{URLError::unknown, QStringLiteral("The request could not be started.")});
}

void NetworkTask::cancel()
{
    if (m_completed)
        return;
    m_completed = true;
    m_stopped = true;
    if (m_multi)
        m_multi->remove(this);
}

size_t NetworkTask::receiveBody(char* data, size_t size, size_t count, void* self)
{
    auto* task = static_cast<NetworkTask*>(self);
    const size_t bytes = size * count;
    if (task->m_stopped)
        return 0;  // ends the transfer
    task->m_received.append(data, qsizetype(bytes));
    task->m_moved = true;
    return bytes;
}

size_t NetworkTask::receiveHeader(char* data, size_t size, size_t count, void* self)
{
    auto* task = static_cast<NetworkTask*>(self);
    const size_t bytes = size * count;
    task->m_moved = true;
    QByteArrayView line(data, qsizetype(bytes));
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    // Each status line starts a head of its own (an interim 100, a redirect
    // followed, a proxy's answer to CONNECT): the last one is the answer's.
    if (line.startsWith("HTTP/")) {
        task->m_headers.clear();
    } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
        task->m_headers.append(
            {line.first(colon).trimmed().toByteArray(), line.sliced(colon + 1).trimmed().toByteArray()});
    }
    return bytes;
}

qsizetype NetworkTask::afterPass(Clock::time_point now)
{
    if (m_completed)
        return 0;
    if (m_uploading) {
        curl_off_t sent = 0;
        curl_easy_getinfo(curlOf(m_easy), CURLINFO_SIZE_UPLOAD_T, &sent);
        if (sent > m_uploaded) {
            m_uploaded = sent;
            m_moved = true;
        }
        m_uploading = sent < m_request.body.size();
    }
    if (m_moved) {
        m_lastMoved = now;
        m_moved = false;
    }
    const qsizetype bytes = m_received.size();
    if (bytes > 0)
        deliverBody();
    return bytes;
}

bool NetworkTask::idleExpired(Clock::time_point now) const
{
    return !m_completed && m_request.timeoutMs > 0 && now >= deadline();
}

NetworkTask::Clock::time_point NetworkTask::deadline() const
{
    if (m_request.timeoutMs <= 0)
        return Clock::time_point::max();
    return m_lastMoved + std::chrono::milliseconds(m_request.timeoutMs);
}

bool NetworkTask::deliverHead()
{
    if (m_headDelivered)
        return !m_completed;
    m_headDelivered = true;
    HTTPResponseInfo info;
    long status = 0;
    curl_easy_getinfo(curlOf(m_easy), CURLINFO_RESPONSE_CODE, &status);
    char* effectiveUrl = nullptr;
    curl_easy_getinfo(curlOf(m_easy), CURLINFO_EFFECTIVE_URL, &effectiveUrl);
    info.url = effectiveUrl ? QUrl::fromEncoded(effectiveUrl) : m_request.url;
    info.statusCode = int(status);
    info.headers = m_headers;
    if (onResponse && !onResponse(info)) {
        stop();
        return false;
    }
    return !m_completed;
}

void NetworkTask::deliverBody()
{
    if (!deliverHead()) {
        m_received.clear();
        return;
    }
    if (onData)
        onData(m_received);
    // The capacity stays for the next read.
    m_received.resize(0);
}

// What arrived before the end (or a failure) still belongs to the body, and
// a head that came is reported before the outcome.
void NetworkTask::finish(int curlCode)
{
    if (m_completed)
        return;
    long status = 0;
    curl_easy_getinfo(curlOf(m_easy), CURLINFO_RESPONSE_CODE, &status);
    if (status > 0) {
        if (!m_received.isEmpty())
            deliverBody();
        else
            deliverHead();
    }
    if (m_completed)
        return;
    if (curlCode == CURLE_OK) {
        complete(std::nullopt);
        return;
    }
    long osErrno = 0;
    curl_easy_getinfo(curlOf(m_easy), CURLINFO_OS_ERRNO, &osErrno);
    const QString detail = m_errorBuffer.front() ? QString::fromUtf8(m_errorBuffer.constData())
                                                 : QString::fromUtf8(curl_easy_strerror(CURLcode(curlCode)));
    URLError error = transferError(curlCode, int(osErrno), detail);
    if (curlCode == CURLE_COULDNT_CONNECT && osErrno == ECONNREFUSED) {
        // Said with the address the user gave (or a redirect led to): the
        // place where a service was expected to run.
        char* effectiveUrl = nullptr;
        curl_easy_getinfo(curlOf(m_easy), CURLINFO_EFFECTIVE_URL, &effectiveUrl);
        const QUrl url = effectiveUrl ? QUrl::fromEncoded(effectiveUrl) : m_request.url;
        error.refusedAt =
            URLError::hostAndPort(url.host(), url.port(url.scheme() == QLatin1String("https") ? 443 : 80));
    }
    complete(error);
}

void NetworkTask::timeOut()
{
    if (m_completed)
        return;
    if (m_multi)
        m_multi->remove(this);
    long status = 0;
    curl_easy_getinfo(curlOf(m_easy), CURLINFO_RESPONSE_CODE, &status);
    if (status > 0 && !m_received.isEmpty())
        deliverBody();
    if (!m_completed)
        complete(URLError{URLError::timedOut, QStringLiteral("The request timed out.")});
}

void NetworkTask::stop()
{
    if (m_completed)
        return;
    m_stopped = true;
    if (m_multi)
        m_multi->remove(this);
    complete(URLError{URLError::cancelled, QStringLiteral("The request was cancelled.")});
}

void NetworkTask::complete(const std::optional<URLError>& error)
{
    if (m_completed)
        return;
    m_completed = true;
    // Whatever the callbacks hold goes as soon as they are done with.
    auto done = std::move(onComplete);
    onComplete = nullptr;
    onResponse = nullptr;
    onData = nullptr;
    if (!m_multi)
        m_request.body = QByteArray();
    if (done)
        done(error);
}

}  // namespace quorvel
