/*
 * Decodes one Chat Completions stream chunk in two ways. decodeFrequent runs FlatObjectScanner
 * over the raw bytes, using nested shapes for the chunk, its choice and that choice's delta, and
 * returns nullopt whenever the scan fails or a member has a form it does not settle. decode checks
 * the nesting depth, parses a full Json document, and throws DecodingError naming the key and the
 * type it found on any mismatch. Both read an error sent in place of a chunk before they look at
 * choices, and both prefer a non-empty reasoning_content over reasoning.
 */
#include "client/ChatCompletionChunk.h"

#include "client/FlatObjectScanner.h"

namespace quorvel {

namespace {

// How deep the shortcut looks into a chunk's members; anything deeper (no
// service sends it) goes to the full decoder.
constexpr int kShortcutDepth = 8;

// Builds messages such as "chat completion chunk: key 'choices': expected a list, found " followed
// by jsoncoding::typeName of the value.
[[noreturn]] void mismatch(const char* key, const char* expected, const Json& found)
{
    throw DecodingError(std::string("chat completion chunk: key '") + key + "': expected " + expected + ", found " +
                        jsoncoding::typeName(found));
}

// A text member: absent and null are no text; another type is an error.
std::optional<QString> optionalText(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        mismatch(key, "a string", *it);
    return QString::fromStdString(it->get_ref<const std::string&>());
}

// A member read only when it is text, ignored otherwise: error details come
// in many shapes and a message of an odd shape must not hide the error.
std::optional<QString> textIfAny(const Json& object, const char* key)
{
    const auto it = object.find(key);
    if (it == object.end())
        return std::nullopt;
    if (it->is_string())
        return QString::fromStdString(it->get_ref<const std::string&>());
    // Some services number their error codes.
    if (it->is_number_integer())
        return QString::number(it->is_number_unsigned() ? qint64(it->get<std::uint64_t>()) : it->get<qint64>());
    return std::nullopt;
}

ErrorEvent errorEvent(const Json& details)
{
    ErrorEvent e;
    e.type = QStringLiteral("error");
    // A bare string, as in {"error": "text"}, becomes the whole message; any other value that is
    // not an object leaves only type set.
    if (details.is_string()) {
        e.message = QString::fromStdString(details.get_ref<const std::string&>());
        return e;
    }
    if (!details.is_object())
        return e;
    // A missing or non-text message gives an empty message rather than a failure; code, param and
    // errorType stay nullopt when absent.
    e.message = textIfAny(details, "message").value_or(QString());
    e.code = textIfAny(details, "code");
    e.param = textIfAny(details, "param");
    e.errorType = textIfAny(details, "type");
    return e;
}

// The reasoning of a delta: the first of the two members that carries text.
std::optional<QString> reasoningOf(const Json& delta)
{
    for (const char* key : {"reasoning_content", "reasoning"}) {
        const auto it = delta.find(key);
        // An empty reasoning_content does not win: {"reasoning_content": "", "reasoning": "x"}
        // yields "x".
        if (it != delta.end() && it->is_string() && !it->get_ref<const std::string&>().empty())
            return QString::fromStdString(it->get_ref<const std::string&>());
    }
    return std::nullopt;
}

std::string parseError(QByteArrayView data)
{
    // Called only after the non-throwing parse was discarded; parsing again with exceptions gives
    // the library's description of the failure. When no exception comes, a fixed text is returned
    // instead.
    try {
        const Json parsed = Json::parse(data.begin(), data.end());
        (void)parsed;
    } catch (const Json::exception& e) {
        return e.what();
    }
    return "not a JSON object";
}

using Kind = FlatObjectScanner::Kind;
using Member = FlatObjectScanner::Member;

bool isNone(const Member& m)
{
    return m.kind == Kind::absent || m.kind == Kind::null;
}

// A text member for the shortcut: false when it is neither text nor absent.
bool readText(const Member& m, std::optional<QString>& out)
{
    // Absent and null leave out untouched and count as read; any other non-string kind makes the
    // whole shortcut give up, so that decode reports the type error.
    if (isNone(m))
        return true;
    if (m.kind != Kind::string)
        return false;
    out = QString::fromUtf8(m.text.data(), qsizetype(m.text.size()));
    return true;
}

std::string_view view(QByteArrayView data)
{
    return std::string_view(data.data(), std::size_t(data.size()));
}

}  // namespace

ChatCompletionChunk ChatCompletionChunk::decode(QByteArrayView data)
{
    // The depth is checked on the raw text before any parsing, so input nested too deep fails with
    // this message instead of reaching the parser.
    if (!jsoncoding::isNestingWithinLimit(view(data)))
        throw DecodingError("chat completion chunk: the data nests deeper than " +
                            std::to_string(jsoncoding::kMaxNestingDepth) + " levels");
    // The non-throwing overload returns a discarded value on malformed JSON; parseError then
    // recovers the reason.
    const Json json = Json::parse(data.begin(), data.end(), nullptr, false);
    if (json.is_discarded())
        throw DecodingError("chat completion chunk: " + parseError(data));
    if (!json.is_object())
        throw DecodingError(std::string("chat completion chunk: expected an object, found ") +
                            jsoncoding::typeName(json));

    ChatCompletionChunk chunk;
    // An error member that is present and not null wins over everything else, choices included;
    // the flat form with object "error" is read from the top level itself.
    if (const auto error = json.find("error"); error != json.end() && !error->is_null()) {
        chunk.error = errorEvent(*error);
        return chunk;
    }
    if (const auto object = json.find("object");
        object != json.end() && object->is_string() && object->get_ref<const std::string&>() == "error") {
        chunk.error = errorEvent(json);
        return chunk;
    }
    const auto choices = json.find("choices");
    // Absent, null or empty choices leave hasChoice false, as for the closing usage chunk.
    if (choices == json.end() || choices->is_null())
        return chunk;
    if (!choices->is_array())
        mismatch("choices", "a list", *choices);
    if (choices->empty())
        return chunk;
    // Only the first choice is read; later ones are not type-checked.
    const Json& choice = choices->front();
    if (!choice.is_object())
        mismatch("choices[0]", "an object", choice);
    chunk.hasChoice = true;
    // A null finish_reason becomes nullopt, while a number or object throws.
    chunk.finishReason = optionalText(choice, "finish_reason");
    const auto delta = choice.find("delta");
    if (delta == choice.end() || delta->is_null())
        return chunk;
    if (!delta->is_object())
        mismatch("delta", "an object", *delta);
    chunk.content = optionalText(*delta, "content");
    chunk.reasoning = reasoningOf(*delta);
    return chunk;
}

std::optional<ChatCompletionChunk> ChatCompletionChunk::decodeFrequent(QByteArrayView data)
{
    // One pass over the chunk: its members, its first choice's and that
    // choice's delta's.
    static constexpr std::string_view deltaKeys[] = {"content", "reasoning_content", "reasoning"};
    static constexpr std::string_view choiceKeys[] = {"delta", "finish_reason"};
    static constexpr std::string_view chunkKeys[] = {"choices", "error", "object"};
    // Each Member array lines up by index with the key list beside it, so delta[0] is content,
    // delta[1] reasoning_content and delta[2] reasoning. The inner arrays put choiceShape at the
    // index of "choices" and deltaShape at that of "delta", with nullptr for keys whose inside is
    // not scanned.
    Member delta[3];
    Member choice[2];
    Member top[3];
    const FlatObjectScanner::Shape deltaShape{deltaKeys, delta};
    const FlatObjectScanner::Shape* const choiceInner[] = {&deltaShape, nullptr};
    const FlatObjectScanner::Shape choiceShape{choiceKeys, choice, choiceInner};
    const FlatObjectScanner::Shape* const chunkInner[] = {&choiceShape, nullptr, nullptr};
    if (!FlatObjectScanner::scan(view(data), FlatObjectScanner::Shape{chunkKeys, top, chunkInner}, kShortcutDepth))
        return std::nullopt;

    const Member& choices = top[0];
    const Member& error = top[1];
    const Member& object = top[2];
    // Any error form goes to decode, which builds the ErrorEvent.
    if (!isNone(error) || (object.kind == Kind::string && object.text == "error"))
        return std::nullopt;
    ChatCompletionChunk chunk;
    // An array whose integer is 0 is taken as an empty list, giving a chunk with no choice, as
    // decode does.
    if (isNone(choices) || (choices.kind == Kind::array && choices.integer == 0))
        return chunk;
    // A choices value of any other kind is left to decode, which throws for it.
    if (choices.kind != Kind::array)
        return std::nullopt;
    chunk.hasChoice = true;
    // From here on, a finish_reason that is neither text nor absent gives up.
    if (!readText(choice[1], chunk.finishReason))
        return std::nullopt;
    if (isNone(choice[0]))
        return chunk;
    if (choice[0].kind != Kind::object)
        return std::nullopt;
    std::optional<QString> reasoningContent;
    std::optional<QString> reasoning;
    if (!readText(delta[0], chunk.content) || !readText(delta[1], reasoningContent) || !readText(delta[2], reasoning))
        return std::nullopt;
    // This is the same preference as reasoningOf: reasoning_content when non-empty, else reasoning
    // when non-empty, else no reasoning.
    if (reasoningContent && !reasoningContent->isEmpty())
        chunk.reasoning = std::move(reasoningContent);
    else if (reasoning && !reasoning->isEmpty())
        chunk.reasoning = std::move(reasoning);
    return chunk;
}

}  // namespace quorvel
