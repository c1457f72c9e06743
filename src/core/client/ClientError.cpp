/*
 * Implements the readable descriptions and accessors of the client's error values. ClientError
 * holds one alternative of a variant, and kind, description and the service accessors each pick
 * their answer from whichever alternative is held, through std::visit or get_if. A decoded service
 * error body of either shape, OpenAI or Gemini, goes into a ClientError through ErrorResponse and
 * comes back out through errorResponse, keeping its shape both ways.
 */
#include "client/ClientError.h"

namespace quorvel {

// refusedAt is checked before the code, so a refused connection counts as refused whatever its
// code, e.g. cannotConnectToHost with refusedAt "localhost:8080". Codes outside the five listed,
// cannotConnectToHost without refusedAt among them, fall to other.
URLError::Category URLError::category() const
{
    if (!refusedAt.isEmpty())
        return Category::refused;
    switch (code) {
    case notConnectedToInternet: return Category::notConnected;
    case dataNotAllowed: return Category::dataNotAllowed;
    case networkConnectionLost: return Category::connectionLost;
    case timedOut: return Category::timedOut;
    case cancelled: return Category::cancelled;
    default: return Category::other;
    }
}

QString URLError::hostAndPort(const QString& host, int port)
{
    // A host containing a colon is taken as an IPv6 literal and bracketed so the port stays
    // separable: "::1" with 8080 gives "[::1]:8080", while "example.org" with 443 gives
    // "example.org:443".
    const QString shown = host.contains(u':') ? u'[' + host + u']' : host;
    return shown + u':' + QString::number(port);
}

OpenAIError OpenAIError::statusError(HTTPResponseInfo response, int statusCode)
{
    return OpenAIError{std::move(response), statusCode};
}

QString OpenAIError::description() const
{
    // The status shown is this struct's own statusCode, not response.statusCode; the URL is
    // written in its display form.
    return QStringLiteral("statusError(response: <%1>, statusCode: %2)")
        .arg(response.url.toDisplayString(), QString::number(statusCode));
}

QString describe(const ErrorResponse& response)
{
    return std::visit([](const auto& r) { return r.description(); }, response);
}

QString NotAnEventStream::description() const
{
    return QStringLiteral("notAnEventStream(response: <%1>)").arg(response.url.toDisplayString());
}

QString InterpreterError::description() const
{
    return QStringLiteral("unknownEventType(\"%1\")").arg(unknownEventType);
}

ClientError::ClientError(const ErrorResponse& response)
{
    // The visit copies whichever body the ErrorResponse holds into the matching ClientError
    // alternative directly, so a body is stored as APIErrorResponse or GeminiAPIErrorResponse,
    // never as an ErrorResponse nested inside.
    std::visit([this](const auto& r) { m_value = r; }, response);
}

ClientError::Kind ClientError::kind() const
{
    // std::visit needs an overload for every alternative of Value, so an alternative added without
    // one here fails to compile. Both body shapes map to the one errorResponse kind.
    struct Visitor {
        Kind operator()(const URLError&) const { return Kind::url; }
        Kind operator()(const OpenAIError&) const { return Kind::status; }
        Kind operator()(const APIErrorResponse&) const { return Kind::errorResponse; }
        Kind operator()(const GeminiAPIErrorResponse&) const { return Kind::errorResponse; }
        Kind operator()(const JSONDecodingError&) const { return Kind::decoding; }
        Kind operator()(const ServerSentEventsStreamParser::ParsingError&) const { return Kind::parsing; }
        Kind operator()(const InterpreterError&) const { return Kind::interpreter; }
        Kind operator()(const CreateResponseError&) const { return Kind::createResponse; }
        Kind operator()(const EncodingError&) const { return Kind::encoding; }
        Kind operator()(const NotAnEventStream&) const { return Kind::notEventStream; }
    };
    return std::visit(Visitor{}, m_value);
}

QString ClientError::description() const
{
    struct Visitor {
        QString operator()(const URLError& e) const { return e.description; }
        QString operator()(const OpenAIError& e) const { return e.description(); }
        QString operator()(const APIErrorResponse& e) const { return e.description(); }
        QString operator()(const GeminiAPIErrorResponse& e) const { return e.description(); }
        QString operator()(const JSONDecodingError& e) const { return e.description; }
        QString operator()(const ServerSentEventsStreamParser::ParsingError& e) const { return e.description(); }
        QString operator()(const InterpreterError& e) const { return e.description(); }
        QString operator()(const CreateResponseError& e) const { return e.description(); }
        QString operator()(const EncodingError& e) const { return e.description; }
        QString operator()(const NotAnEventStream& e) const { return e.description(); }
    };
    return std::visit(Visitor{}, m_value);
}

std::optional<int> ClientError::statusCode() const
{
    if (const auto* e = as<OpenAIError>())
        return e->statusCode;
    return std::nullopt;
}

std::optional<QString> ClientError::serviceMessage() const
{
    if (const auto* e = as<APIErrorResponse>())
        return e->error.message;
    if (const auto* e = as<GeminiAPIErrorResponse>())
        return e->error.message;
    return std::nullopt;
}

std::optional<QString> ClientError::serviceCode() const
{
    // The OpenAI code is itself optional, so a body without one also yields nullopt, the same
    // result as an error that carries no body at all.
    if (const auto* e = as<APIErrorResponse>())
        return e->error.code;
    // Gemini's numeric code is turned into its decimal text, so callers get one string type for
    // both shapes: 429 becomes "429".
    if (const auto* e = as<GeminiAPIErrorResponse>())
        return QString::number(e->error.code);
    return std::nullopt;
}

std::optional<ErrorResponse> ClientError::errorResponse() const
{
    // The inverse of the ErrorResponse constructor; every other kind gives nullopt.
    if (const auto* e = as<APIErrorResponse>())
        return ErrorResponse(*e);
    if (const auto* e = as<GeminiAPIErrorResponse>())
        return ErrorResponse(*e);
    return std::nullopt;
}

}  // namespace quorvel
