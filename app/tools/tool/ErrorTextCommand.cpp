// quorvel-tool error-text: the sentence and flags a failed generation shows.
#include "tool/ToolCommand.h"

#include "conversation/ErrorWording.h"
#include "models/JsonCoding.h"

#include <limits>

namespace quorvel::tool {
namespace {

// "code" must be a JSON integer that fits in an int. For example, 3000000000 is rejected as out of
// range, while 2.5 and "5" are rejected as not integers.
int intCode(const Json& json)
{
    const auto it = json.find("code");
    if (it == json.end() || !it->is_number_integer())
        throw DecodingError("key 'code': expected an integer");
    const auto value = it->get<std::int64_t>();
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        throw DecodingError("key 'code': out of range");
    return int(value);
}

// The address that answered: "url", required or optional.
QUrl addressOf(const Json& json, bool required)
{
    // When required, a missing "url" throws through requireString. When optional, its absence
    // gives an empty QUrl.
    const auto text = required ? std::optional<QString>(jsoncoding::requireString(json, "url"))
                               : jsoncoding::optionalString(json, "url");
    if (!text)
        return QUrl();
    const QUrl url(*text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        throw DecodingError("key 'url': expected an address with a host, such as http://127.0.0.1:8080/v1/models");
    return url;
}

// The error an input describes; nullopt for one that is not the client's.
std::optional<ClientError> errorFrom(const Json& json)
{
    jsoncoding::requireObject(json, "error-text input");
    const QString kind = jsoncoding::requireString(json, "kind");
    // Each kind builds a different ClientError alternative; the kind strings must match the usage
    // text registered below.
    if (kind == QLatin1String("url")) {
        // Codes of the platform's URL-loading errors, which the client's
        // error value uses for its categories.
        return ClientError(URLError{intCode(json), QString()});
    }
    if (kind == QLatin1String("refused")) {
        // The host is read before the port, so an input missing both reports the host first.
        const QString host = jsoncoding::requireString(json, "host");
        const auto port = json.find("port");
        if (host.isEmpty())
            throw DecodingError("key 'host': expected a host name or address");
        if (port == json.end() || !port->is_number_integer() || port->get<std::int64_t>() < 1 ||
            port->get<std::int64_t>() > 65535)
            throw DecodingError("key 'port': expected an integer from 1 to 65535");
        // Built as the connection-refused case: the cannot-connect code, the fixed text
        // "Connection refused" and the host joined with the port.
        return ClientError(URLError{URLError::cannotConnectToHost, QStringLiteral("Connection refused"),
                                    URLError::hostAndPort(host, int(port->get<std::int64_t>()))});
    }
    if (kind == QLatin1String("status")) {
        const int code = intCode(json);
        // The one code serves both as the response's status and as the argument that picks the
        // status error.
        return ClientError(OpenAIError::statusError(HTTPResponseInfo{addressOf(json, false), code, {}}, code));
    }
    if (kind == QLatin1String("not-event-stream"))
        return ClientError(NotAnEventStream{HTTPResponseInfo{addressOf(json, true), 200, {}}});
    if (kind == QLatin1String("service")) {
        APIError error;
        error.message = jsoncoding::requireString(json, "message");
        error.code = jsoncoding::optionalString(json, "code");
        // A missing "type" becomes an empty string, while "code" and "param" stay optional.
        error.type = jsoncoding::optionalString(json, "type").value_or(QString());
        error.param = jsoncoding::optionalString(json, "param");
        return ClientError(APIErrorResponse{error});
    }
    if (kind == QLatin1String("other"))
        return std::nullopt;
    // An unknown or misspelled kind is a decoding error, not "other".
    throw DecodingError("key 'kind': expected \"url\", \"refused\", \"status\", \"not-event-stream\", "
                        "\"service\" or \"other\"");
}

int run(const QStringList& args)
{
    if (!args.isEmpty())
        return usageError("error-text: takes no arguments; the error comes as JSON on stdin");
    std::string parseError;
    const auto json = parseJsonInput(readStdin(), &parseError);
    if (!json)
        return failure("The input is not JSON: " + parseError);
    try {
        const auto error = errorFrom(*json);
        // The sentence and both flags are all computed from the same decoded error.
        writeJson(Json{{"sentence", jsoncoding::toStd(ErrorWording::formatUserFriendlyError(error))},
                       {"isRequestError", ErrorWording::isRequestError(error)},
                       {"isAuthenticationError", ErrorWording::isAuthenticationError(error)}});
        return kSuccess;
    } catch (const DecodingError& e) {
        return failure(e.what());
    }
}

}  // namespace

// The long usage text is what quorvel-tool --help lists for this command, with the indented lines
// explaining the fields.
QUORVEL_TOOL_COMMAND(
    errorText, "error-text",
    "error-text  < {\"kind\":\"url\",\"code\":N} | {\"kind\":\"refused\",\"host\":H,\"port\":N} "
    "| {\"kind\":\"status\",\"code\":N[,\"url\":U]} | {\"kind\":\"not-event-stream\",\"url\":U} "
    "| {\"kind\":\"service\",\"message\",\"code\"} | {\"kind\":\"other\"}\n"
    "              (refused: a connection nothing accepted at H:N; url: the address that answered, a\n"
    "              model list such as http://H/models for the connection test's 404; not-event-stream: a\n"
    "              successful answer that was no event stream, such as an HTML page)",
    run);

}  // namespace quorvel::tool
