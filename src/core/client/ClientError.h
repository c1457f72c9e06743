#pragma once

#include "client/ServerSentEventsStreamParser.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QPair>
#include <QString>
#include <QUrl>

#include <optional>
#include <utility>
#include <variant>

namespace quorvel {

// A failure of the URL-loading layer, numbered like NSURLErrorDomain codes so
// that the error wording can be written against the familiar numbers.
struct URLError {
    enum Code : int {
        unknown = -1,
        cancelled = -999,
        badURL = -1000,
        timedOut = -1001,
        unsupportedURL = -1002,
        cannotFindHost = -1003,
        cannotConnectToHost = -1004,
        networkConnectionLost = -1005,
        notConnectedToInternet = -1009,
        badServerResponse = -1011,
        userAuthenticationRequired = -1013,
        dataNotAllowed = -1020,
        secureConnectionFailed = -1200,
    };
    // The groups the error wording distinguishes.
    enum class Category { notConnected, connectionLost, timedOut, cancelled, dataNotAllowed, refused, other };

    URLError() = default;
    URLError(int code, QString description, QString refusedAt = QString())
        : code(code), description(std::move(description)), refusedAt(std::move(refusedAt))
    {
    }

    int code = unknown;
    QString description;
    // A connection that nothing accepted (no service listens there): the
    // host and port it was refused at, as "host:port" ("[::1]:8080" for an
    // IPv6 address). Empty for every other failure, cannotConnectToHost
    // of another cause among them.
    QString refusedAt;

    // The "host:port" form of refusedAt.
    static QString hostAndPort(const QString& host, int port);

    Category category() const;
    bool operator==(const URLError&) const = default;
};

// The HTTP response a status error refers to.
struct HTTPResponseInfo {
    QUrl url;
    int statusCode = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    bool operator==(const HTTPResponseInfo&) const = default;
};

// The client's own errors. One case: statusError(response:, statusCode:).
struct OpenAIError {
    HTTPResponseInfo response;
    int statusCode = 0;

    static OpenAIError statusError(HTTPResponseInfo response, int statusCode);
    // The case name with its values, e.g. statusError(response: <url>, statusCode: 429).
    QString description() const;
    bool operator==(const OpenAIError&) const = default;
};

// The OpenAI error-body shape: {"error": {"message", "type", "param", "code"}}.
struct APIError {
    QString message;
    QString type;
    std::optional<QString> param;
    std::optional<QString> code;
    bool operator==(const APIError&) const = default;
};

struct APIErrorResponse {
    APIError error;
    QString description() const { return error.message; }
    bool operator==(const APIErrorResponse&) const = default;
};

// The Gemini error-body shape: one element of [{"error": {"code", "message", "status"}}].
struct GeminiAPIError {
    qint64 code = 0;
    QString message;
    QString status;
    bool operator==(const GeminiAPIError&) const = default;
};

struct GeminiAPIErrorResponse {
    GeminiAPIError error;
    QString description() const { return error.message; }
    bool operator==(const GeminiAPIErrorResponse&) const = default;
};

// A decoded service error body of either shape.
using ErrorResponse = std::variant<APIErrorResponse, GeminiAPIErrorResponse>;
QString describe(const ErrorResponse& response);

// An answer or event payload that is not the expected JSON.
struct JSONDecodingError {
    QString description;
    bool operator==(const JSONDecodingError&) const = default;
};

// A request body that could not be written.
struct EncodingError {
    QString description;
    bool operator==(const EncodingError&) const = default;
};

// A successful answer that is not a model service's: its body started like
// no event stream (an HTML page, plain text) or ended before it carried a
// single event of the protocol.
struct NotAnEventStream {
    HTTPResponseInfo response;
    // notAnEventStream(response: <url>)
    QString description() const;
    bool operator==(const NotAnEventStream&) const = default;
};

// The event interpreter's own error. One case: unknownEventType(type).
struct InterpreterError {
    QString unknownEventType;
    QString description() const;  // unknownEventType("the type")
    bool operator==(const InterpreterError&) const = default;
};

// A streaming query that does not ask for a stream.
struct CreateResponseError {
    enum class Case { invalidQueryExpectedStreamTrue };
    Case value = Case::invalidQueryExpectedStreamTrue;
    QString description() const { return QStringLiteral("invalidQueryExpectedStreamTrue"); }
    bool operator==(const CreateResponseError&) const = default;
};

// Every failure the client reports, as a value with a readable description.
class ClientError {
public:
    using Value = std::variant<URLError, OpenAIError, APIErrorResponse, GeminiAPIErrorResponse, JSONDecodingError,
                               ServerSentEventsStreamParser::ParsingError, InterpreterError, CreateResponseError,
                               EncodingError, NotAnEventStream>;
    enum class Kind {
        url,             // URLError
        status,          // OpenAIError.statusError
        errorResponse,   // APIErrorResponse or GeminiAPIErrorResponse
        decoding,        // JSONDecodingError
        parsing,         // the event-stream parser rejected a line
        interpreter,     // InterpreterError
        createResponse,  // CreateResponseError
        encoding,        // EncodingError
        notEventStream,  // NotAnEventStream
    };

    ClientError() = default;
    template <typename T> ClientError(T value) : m_value(std::move(value)) {}
    ClientError(const ErrorResponse& response);

    const Value& value() const { return m_value; }
    Kind kind() const;
    QString description() const;

    template <typename T> const T* as() const { return std::get_if<T>(&m_value); }
    const URLError* urlError() const { return as<URLError>(); }
    // The HTTP status of a status error, or nullopt.
    std::optional<int> statusCode() const;
    // The service's message and code from a decoded error body (either shape).
    std::optional<QString> serviceMessage() const;
    std::optional<QString> serviceCode() const;
    std::optional<ErrorResponse> errorResponse() const;

    bool operator==(const ClientError&) const = default;

private:
    Value m_value = URLError{};
};

}  // namespace quorvel

Q_DECLARE_METATYPE(quorvel::ClientError)
