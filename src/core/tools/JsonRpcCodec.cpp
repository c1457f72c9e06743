/*
 * Decodes one framed message from a tool server into JsonRpcMessage values, and encodes ours back
 * to compact JSON. decode refuses the input in stages: first by size, then by a cheap nesting
 * count, then by a parse with exceptions turned off. An array is a batch whose elements each go
 * through decodeOne; anything else is one message. Every refusal adds one sentence to
 * Decoded::problems instead of throwing, and a batch keeps its good elements even when others are
 * refused.
 */
#include "tools/JsonRpcCodec.h"

#include <optional>

namespace quorvel {

namespace {

using nlohmann::json;

// The deepest nesting of arrays and objects, counted without parsing, so that
// a pathological message is refused before the parser builds it.
int nestingDepth(QByteArrayView bytes)
{
    // depth is not checked against zero, so stray closers can push it negative; deepest only ever
    // records the maximum reached.
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : bytes) {
        // Brackets inside strings do not count, and escaped makes a backslash hide the next
        // character. For the text "a\"[" the quote after the backslash does not end the string, so
        // the bracket stays inside it.
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // Counts the opener before comparing. For [{"a":"]"}] depth goes 1 then 2, the quoted
            // bracket is skipped, and the result is 2.
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            // Closers are not matched against openers; malformed text is left for the parser to
            // refuse.
            --depth;
        }
    }
    return deepest;
}

QString excerpt(QByteArrayView bytes)
{
    // Cuts at 80 bytes before decoding, so a multi-byte character may be split; simplified() then
    // turns any line breaks into single spaces so the excerpt stays one log line.
    constexpr qsizetype shown = 80;
    QString text = QString::fromUtf8(bytes.first(std::min(bytes.size(), shown))).simplified();
    if (bytes.size() > shown)
        text += QStringLiteral("…");
    return text;
}

bool isId(const json& id)
{
    // Only strings and integers pass: floats, booleans, objects and null are refused, and null is
    // let through separately on the error path of decodeOne.
    return id.is_string() || id.is_number_integer();
}

QString describeId(const json& id)
{
    // Quotes an id that failed isId, so it may be any JSON value; replacement keeps invalid UTF-8
    // inside it from making the dump throw.
    return QString::fromStdString(id.dump(-1, ' ', false, json::error_handler_t::replace));
}

// One element: a message, or the sentence saying why it was left out.
std::optional<JsonRpcMessage> decodeOne(const json& j, QString* problem)
{
    // problem must point to a string; it is written only when nullopt is returned.
    if (!j.is_object()) {
        *problem = QStringLiteral("The tool server sent a message that is not a JSON object.");
        return std::nullopt;
    }
    const auto version = j.find("jsonrpc");
    // The version must be the string "2.0" exactly; the number 2.0 or "2" is refused.
    if (version == j.end() || !version->is_string() || version->get_ref<const std::string&>() != "2.0") {
        *problem = QStringLiteral("The tool server sent a message without \"jsonrpc\": \"2.0\".");
        return std::nullopt;
    }
    const auto id = j.find("id");
    const auto method = j.find("method");
    const auto result = j.find("result");
    const auto error = j.find("error");

    JsonRpcMessage m;
    // A method key makes the message a request or notification; one that also carries result or
    // error is refused rather than guessed at.
    if (method != j.end()) {
        if (result != j.end() || error != j.end()) {
            *problem = QStringLiteral("The tool server sent a message that is both a request and an answer.");
            return std::nullopt;
        }
        if (!method->is_string() || method->get_ref<const std::string&>().empty()) {
            *problem = QStringLiteral("The tool server sent a message whose method is not a name.");
            return std::nullopt;
        }
        m.method = method->get<std::string>();
        const auto params = j.find("params");
        if (params != j.end()) {
            // params may be absent and then stays null, which toJson leaves out; when present it
            // must be an object or an array.
            if (!params->is_object() && !params->is_array()) {
                *problem = QStringLiteral("The tool server sent \"%1\" with parameters that are neither an "
                                          "object nor an array.")
                               .arg(QString::fromStdString(m.method));
                return std::nullopt;
            }
            m.params = *params;
        }
        // No id key means a notification. An id key holding null fails isId below and is refused.
        if (id == j.end()) {
            m.kind = JsonRpcMessage::Kind::notification;
            return m;
        }
        if (!isId(*id)) {
            *problem = QStringLiteral("The tool server sent the request \"%1\" with an id that is neither a "
                                      "string nor an integer.")
                           .arg(QString::fromStdString(m.method));
            return std::nullopt;
        }
        m.kind = JsonRpcMessage::Kind::request;
        m.id = *id;
        return m;
    }

    // Without a method, exactly one of result and error must be present: both present or both
    // absent lands here.
    if ((result != j.end()) == (error != j.end())) {
        *problem = QStringLiteral("The tool server sent a message that is neither a request, a notification "
                                  "nor an answer.");
        return std::nullopt;
    }
    // An answer needs the id key even when its value is null.
    if (id == j.end()) {
        *problem = QStringLiteral("The tool server sent an answer without an id.");
        return std::nullopt;
    }
    // A result must match one of our requests, so its id must be a real id; null is accepted only
    // on the error path below.
    if (result != j.end()) {
        if (!isId(*id)) {
            *problem = QStringLiteral("The tool server sent an answer whose id %1 is neither a string nor an "
                                      "integer.")
                           .arg(describeId(*id));
            return std::nullopt;
        }
        m.kind = JsonRpcMessage::Kind::result;
        m.id = *id;
        m.result = *result;
        return m;
    }
    // An error may carry a null id: the server could not read our request.
    if (!isId(*id) && !id->is_null()) {
        *problem = QStringLiteral("The tool server sent an error whose id %1 is neither a string nor an integer.")
                       .arg(describeId(*id));
        return std::nullopt;
    }
    // code and message are looked up only in an object; otherwise both stay at end() and the check
    // below refuses the error.
    const auto code = error->is_object() ? error->find("code") : error->end();
    const auto message = error->is_object() ? error->find("message") : error->end();
    if (!error->is_object() || code == error->end() || !code->is_number_integer() || message == error->end() ||
        !message->is_string()) {
        *problem = QStringLiteral("The tool server sent an error without a numeric code and a message.");
        return std::nullopt;
    }
    // Read at the library's signed integer width, then range-checked before narrowing. A code of
    // 3000000000 is refused instead of wrapping.
    const auto value = code->get<json::number_integer_t>();
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max()) {
        *problem = QStringLiteral("The tool server sent an error with an out-of-range code.");
        return std::nullopt;
    }
    m.kind = JsonRpcMessage::Kind::error;
    m.id = *id;
    m.errorCode = int(value);
    m.errorMessage = message->get<std::string>();
    // data is optional and kept as whatever JSON it is.
    if (const auto data = error->find("data"); data != error->end())
        m.errorData = *data;
    return m;
}

}  // namespace

JsonRpcCodec::Decoded JsonRpcCodec::decode(QByteArrayView bytes)
{
    // Starts with no messages, tooLarge false and batch false; each early return leaves exactly
    // one sentence in problems.
    Decoded decoded;
    // The size check runs before any scan, and tooLarge lets the session end the conversation
    // instead of just logging.
    if (bytes.size() > maxMessageBytes) {
        decoded.tooLarge = true;
        decoded.problems << tooLargeSentence();
        return decoded;
    }
    // The linear scan bounds the depth before the parser recurses into the value.
    if (nestingDepth(bytes) > maxNesting) {
        decoded.problems << QStringLiteral("The tool server sent a message nested too deeply.");
        return decoded;
    }
    // No callback and no exceptions: a syntax error yields a discarded value instead of throwing.
    const json j = json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (j.is_discarded()) {
        decoded.problems << QStringLiteral("The tool server sent a line that is not JSON: %1").arg(excerpt(bytes));
        return decoded;
    }
    QString problem;
    // An empty array is still a batch with a problem and no messages. The elements are decoded
    // independently in order, and one problem string is reused since decodeOne overwrites it on
    // each refusal.
    if (j.is_array()) {
        decoded.batch = true;
        if (j.empty())
            decoded.problems << QStringLiteral("The tool server sent an empty batch.");
        for (const json& element : j) {
            if (auto m = decodeOne(element, &problem))
                decoded.messages.push_back(std::move(*m));
            else
                decoded.problems << problem;
        }
        return decoded;
    }
    if (auto m = decodeOne(j, &problem))
        decoded.messages.push_back(std::move(*m));
    else
        decoded.problems << problem;
    return decoded;
}

QByteArray JsonRpcCodec::encode(const JsonRpcMessage& message)
{
    // Indent -1 gives a single line, false keeps non-ASCII characters unescaped, and replace
    // substitutes invalid UTF-8 instead of throwing.
    return QByteArray::fromStdString(message.toJson().dump(-1, ' ', false, json::error_handler_t::replace));
}

QString JsonRpcCodec::tooLargeSentence()
{
    // The sentence spells out the limit as text, so it must be kept in step with maxMessageBytes
    // (16 × 1024 × 1024).
    return QStringLiteral("The tool server sent a message larger than 16 MB.");
}

}  // namespace quorvel
