#include "client/NetworkTask.h"

#include "client/ClientWorkQueue.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

namespace quorvel {

NetworkTask::NetworkTask(BuiltRequest request, QObject* parent) : QObject(parent), m_request(std::move(request)) {}

NetworkTask::~NetworkTask()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        delete m_reply;
    }
}

URLError NetworkTask::urlError(int networkError, const QString& description)
{
    using E = QNetworkReply::NetworkError;
    int code = URLError::unknown;
    switch (E(networkError)) {
    case E::ConnectionRefusedError:
    case E::ProxyConnectionRefusedError:
    case E::ProxyNotFoundError: code = URLError::cannotConnectToHost; break;
    case E::RemoteHostClosedError:
    case E::ProxyConnectionClosedError:
    case E::TemporaryNetworkFailureError: code = URLError::networkConnectionLost; break;
    case E::HostNotFoundError: code = URLError::cannotFindHost; break;
    case E::TimeoutError:
    case E::ProxyTimeoutError: code = URLError::timedOut; break;
    case E::OperationCanceledError: code = URLError::cancelled; break;
    case E::SslHandshakeFailedError: code = URLError::secureConnectionFailed; break;
    case E::NetworkSessionFailedError: code = URLError::notConnectedToInternet; break;
    case E::BackgroundRequestNotAllowedError: code = URLError::dataNotAllowed; break;
    case E::ProtocolUnknownError:
    case E::ProtocolInvalidOperationError: code = URLError::unsupportedURL; break;
    case E::ProtocolFailure: code = URLError::badServerResponse; break;
    default: code = URLError::unknown; break;
    }
    return URLError{code, description};
}

namespace {
// The errors the network layer derives from an HTTP status alone.
bool isStatusError(QNetworkReply::NetworkError error)
{
    return (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError) ||
           (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError) ||
           error == QNetworkReply::ProtocolInvalidOperationError;
}
}  // namespace

void NetworkTask::start()
{
    m_idleTimer = new QTimer(this);
    m_idleTimer->setSingleShot(true);
    connect(m_idleTimer, &QTimer::timeout, this, [this] {
        m_timedOut = true;
        if (m_reply)
            m_reply->abort();
    });

    QNetworkRequest request = m_request.request;
    // Redirects are followed only where they stay as safe.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    m_reply = ClientWorkQueue::network()->sendCustomRequest(request, m_request.method, m_request.body);
    m_request.body = QByteArray();
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &NetworkTask::handleMetaData);
    connect(m_reply, &QNetworkReply::readyRead, this, &NetworkTask::handleReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &NetworkTask::handleFinished);
    connect(m_reply, &QNetworkReply::uploadProgress, this, &NetworkTask::restartIdleTimer);
    connect(m_reply, &QNetworkReply::downloadProgress, this, &NetworkTask::restartIdleTimer);
    restartIdleTimer();
}

void NetworkTask::cancel()
{
    m_stopped = true;
    if (m_reply && m_reply->isRunning())
        m_reply->abort();
}

void NetworkTask::restartIdleTimer()
{
    if (m_idleTimer && m_request.timeoutMs > 0 && !m_completed)
        m_idleTimer->start(m_request.timeoutMs);
}

void NetworkTask::handleMetaData()
{
    restartIdleTimer();
    if (m_headSeen || !m_reply)
        return;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return;
    m_headSeen = true;
    HTTPResponseInfo info;
    info.url = m_reply->url();
    info.statusCode = status.toInt();
    m_status = info.statusCode;
    info.headers = m_reply->rawHeaderPairs();
    if (onResponse && !onResponse(info)) {
        m_stopped = true;
        m_reply->abort();
    }
}

void NetworkTask::handleReadyRead()
{
    restartIdleTimer();
    if (!m_reply)
        return;
    if (!m_headSeen)
        handleMetaData();
    const QByteArray bytes = m_reply->readAll();
    m_bytesReceived += bytes.size();
    if (m_stopped || bytes.isEmpty())
        return;
    if (onData)
        onData(bytes);
}

void NetworkTask::handleFinished()
{
    if (!m_reply)
        return;
    // Whatever is still buffered belongs to the body.
    if (!m_stopped && m_reply->bytesAvailable() > 0)
        handleReadyRead();
    const auto error = m_reply->error();
    if (m_timedOut) {
        complete(URLError{URLError::timedOut, QStringLiteral("The request timed out.")});
    } else if (m_headSeen && m_status >= 400 && !m_stopped && isStatusError(error)) {
        // An HTTP status the network layer calls an error is still an
        // answer; its meaning is the caller's to judge.
        complete(std::nullopt);
    } else if (error != QNetworkReply::NoError) {
        complete(urlError(int(error), m_reply->errorString()));
    } else if (bodyCutShort()) {
        // The network layer sometimes reports a connection closed before the
        // announced length as a normal end; the answer is incomplete all the same.
        complete(URLError{URLError::networkConnectionLost, QStringLiteral("The network connection was lost.")});
    } else {
        complete(std::nullopt);
    }
}

bool NetworkTask::bodyCutShort() const
{
    if (!m_reply || m_stopped)
        return false;
    bool ok = false;
    const qint64 announced = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
    return ok && announced > 0 && m_bytesReceived < announced &&
           m_reply->rawHeader("Content-Encoding").isEmpty();  // decoded sizes differ from the announced one
}

void NetworkTask::complete(const std::optional<URLError>& error)
{
    if (m_completed)
        return;
    m_completed = true;
    if (m_idleTimer)
        m_idleTimer->stop();
    if (m_reply)
        m_reply->deleteLater();
    if (onComplete)
        onComplete(error);
}

}  // namespace quorvel
