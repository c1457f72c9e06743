/*
 * Turns a server-sent-events stream of model response events into typed ResponseStreamEvent
 * values, delivered through the onEventDispatched, onEventSkipped and onError callbacks.
 * processData hands chunks to the event-stream parser, whose dispatched events return through
 * handleEvent. A chunk that alone forms a JSON error body is reported at once, and a body whose
 * first significant byte is '{' is buffered and reported when finish is called. Each event name is
 * looked up in a table that fixes its case, subcase and payload route. Four flat kinds first try a
 * quick member scan, and anything else goes through full parsing with strict member checks that
 * throw DecodingError, which handleEvent turns into an error callback.
 */
#include "client/ModelResponseEventsStreamInterpreter.h"

#include "client/FlatObjectScanner.h"
#include "client/JSONResponseErrorDecoder.h"

#include <algorithm>
#include <utility>

#include <QHash>

#include <cmath>
#include <limits>

namespace quorvel {

namespace {

using Case = ResponseStreamEvent::Case;
using SubCase = ResponseStreamEvent::SubCase;

// The decoding route for a wire type. Every route except schema builds a typed event; schema keeps
// the object whole after checking only the members listed in WireType::required.
enum class Payload {
    response,
    outputItem,
    outputTextDelta,
    outputTextDone,
    webSearchCall,
    annotationAdded,
    reasoningDelta,
    reasoningDone,
    reasoningTextDelta,
    error,
    schema,
};

// One row of the event table, keyed by the exact event name.
struct WireType {
    Case eventCase;
    SubCase subCase;
    Payload payload;
    // For schema payloads: required members as "name:k" with k one of
    // s (text), i (integer), o (object), a (any value).
    const char* required = "";
};

// The event name as the service sends it, with a dot before "annotation". The table holds only
// kAnnotationName, so decodeEventThoroughly rewrites this name into that one before lookup.
const char* const kAnnotationWireName = "response.output_text.annotation.added";
const char* const kAnnotationName = "response.output_text_annotation.added";

// The table is built on first call as a function-local static, and lookups are by exact name; a
// name that is not a key is skipped, not reported as an error.
const QHash<QString, WireType>& wireTypes()
{
    // An empty required string, as for response.audio.done, makes checkMembers check nothing, so
    // any object is accepted.
    static const QHash<QString, WireType> table = {
        {"response.created", {Case::created, SubCase::none, Payload::response}},
        {"response.in_progress", {Case::inProgress, SubCase::none, Payload::response}},
        {"response.completed", {Case::completed, SubCase::none, Payload::response}},
        {"response.failed", {Case::failed, SubCase::none, Payload::response}},
        {"response.incomplete", {Case::incomplete, SubCase::none, Payload::response}},
        {"response.queued", {Case::queued, SubCase::none, Payload::response}},
        {"response.output_item.added", {Case::outputItem, SubCase::added, Payload::outputItem}},
        {"response.output_item.done", {Case::outputItem, SubCase::done, Payload::outputItem}},
        {"response.content_part.added",
         {Case::contentPart, SubCase::added, Payload::schema, "item_id:s output_index:i content_index:i part:o"}},
        {"response.content_part.done",
         {Case::contentPart, SubCase::done, Payload::schema, "item_id:s output_index:i content_index:i part:o"}},
        {"response.output_text.delta", {Case::outputText, SubCase::delta, Payload::outputTextDelta}},
        {"response.output_text.done", {Case::outputText, SubCase::done, Payload::outputTextDone}},
        {"response.audio.delta", {Case::audio, SubCase::delta, Payload::schema, "delta:s"}},
        {"response.audio.done", {Case::audio, SubCase::done, Payload::schema}},
        {"response.audio_transcript.delta", {Case::audioTranscript, SubCase::delta, Payload::schema, "delta:s"}},
        {"response.audio_transcript.done", {Case::audioTranscript, SubCase::done, Payload::schema}},
        {"response.code_interpreter_call.code.delta",
         {Case::codeInterpreterCall, SubCase::codeDelta, Payload::schema, "output_index:i delta:s"}},
        {"response.code_interpreter_call.code.done",
         {Case::codeInterpreterCall, SubCase::codeDone, Payload::schema, "output_index:i code:s"}},
        {"response.code_interpreter_call.in_progress",
         {Case::codeInterpreterCall, SubCase::inProgress, Payload::schema, "output_index:i"}},
        {"response.code_interpreter_call.interpreting",
         {Case::codeInterpreterCall, SubCase::interpreting, Payload::schema, "output_index:i"}},
        {"response.code_interpreter_call.completed",
         {Case::codeInterpreterCall, SubCase::completed, Payload::schema, "output_index:i"}},
        {"error", {Case::error, SubCase::none, Payload::error}},
        {"response.file_search_call.in_progress",
         {Case::fileSearchCall, SubCase::inProgress, Payload::schema, "output_index:i item_id:s"}},
        {"response.file_search_call.searching",
         {Case::fileSearchCall, SubCase::searching, Payload::schema, "output_index:i item_id:s"}},
        {"response.file_search_call.completed",
         {Case::fileSearchCall, SubCase::completed, Payload::schema, "output_index:i item_id:s"}},
        {"response.function_call_arguments.delta",
         {Case::functionCallArguments, SubCase::delta, Payload::schema, "item_id:s output_index:i delta:s"}},
        {"response.function_call_arguments.done",
         {Case::functionCallArguments, SubCase::done, Payload::schema, "item_id:s output_index:i arguments:s"}},
        {"response.refusal.delta",
         {Case::refusal, SubCase::delta, Payload::schema, "item_id:s output_index:i content_index:i delta:s"}},
        {"response.refusal.done",
         {Case::refusal, SubCase::done, Payload::schema, "item_id:s output_index:i content_index:i refusal:s"}},
        {"response.web_search_call.in_progress", {Case::webSearchCall, SubCase::inProgress, Payload::webSearchCall}},
        {"response.web_search_call.searching", {Case::webSearchCall, SubCase::searching, Payload::webSearchCall}},
        {"response.web_search_call.completed", {Case::webSearchCall, SubCase::completed, Payload::webSearchCall}},
        {"response.reasoning_summary_part.added",
         {Case::reasoningSummaryPart, SubCase::added, Payload::schema,
          "item_id:s output_index:i summary_index:i part:o"}},
        {"response.reasoning_summary_part.done",
         {Case::reasoningSummaryPart, SubCase::done, Payload::schema,
          "item_id:s output_index:i summary_index:i part:o"}},
        {"response.reasoning_summary_text.delta",
         {Case::reasoningSummaryText, SubCase::delta, Payload::reasoningTextDelta}},
        {"response.reasoning_summary_text.done",
         {Case::reasoningSummaryText, SubCase::done, Payload::schema,
          "item_id:s output_index:i summary_index:i text:s"}},
        {"response.image_generation_call.completed",
         {Case::imageGenerationCall, SubCase::completed, Payload::schema, "output_index:i item_id:s"}},
        {"response.image_generation_call.generating",
         {Case::imageGenerationCall, SubCase::generating, Payload::schema, "output_index:i item_id:s"}},
        {"response.image_generation_call.in_progress",
         {Case::imageGenerationCall, SubCase::inProgress, Payload::schema, "output_index:i item_id:s"}},
        {"response.image_generation_call.partial_image",
         {Case::imageGenerationCall, SubCase::partialImage, Payload::schema,
          "output_index:i item_id:s partial_image_index:i partial_image_b64:s"}},
        {"response.mcp_call.completed", {Case::mcpCall, SubCase::completed, Payload::schema}},
        {"response.mcp_call.failed", {Case::mcpCall, SubCase::failed, Payload::schema}},
        {"response.mcp_call.in_progress",
         {Case::mcpCall, SubCase::inProgress, Payload::schema, "output_index:i item_id:s"}},
        {"response.mcp_call_arguments.delta",
         {Case::mcpCallArguments, SubCase::delta, Payload::schema, "output_index:i item_id:s delta:a"}},
        {"response.mcp_call_arguments.done",
         {Case::mcpCallArguments, SubCase::done, Payload::schema, "output_index:i item_id:s arguments:a"}},
        {"response.mcp_list_tools.completed", {Case::mcpListTools, SubCase::completed, Payload::schema}},
        {"response.mcp_list_tools.failed", {Case::mcpListTools, SubCase::failed, Payload::schema}},
        {"response.mcp_list_tools.in_progress", {Case::mcpListTools, SubCase::inProgress, Payload::schema}},
        {kAnnotationName, {Case::outputTextAnnotation, SubCase::added, Payload::annotationAdded}},
        {"response.reasoning.delta", {Case::reasoning, SubCase::delta, Payload::reasoningDelta}},
        {"response.reasoning.done", {Case::reasoning, SubCase::done, Payload::reasoningDone}},
        {"response.reasoning_summary.delta",
         {Case::reasoningSummary, SubCase::delta, Payload::schema, "item_id:s output_index:i summary_index:i delta:o"}},
        {"response.reasoning_summary.done",
         {Case::reasoningSummary, SubCase::done, Payload::schema, "item_id:s output_index:i summary_index:i text:s"}},
        {"response.reasoning_text.delta", {Case::reasoningText, SubCase::delta, Payload::reasoningTextDelta}},
        {"response.reasoning_text.done",
         {Case::reasoningText, SubCase::done, Payload::schema, "item_id:s output_index:i content_index:i text:s"}},
    };
    return table;
}

// Strict member readers: a missing member or one of another JSON type is a
// decoding error naming the member.
[[noreturn]] void missing(const char* key)
{
    // These messages gain the event name as a prefix in decodeEventThoroughly, for example
    // "response.created: key 'id' not found".
    throw DecodingError(std::string("key '") + key + "' not found");
}

[[noreturn]] void mismatch(const char* key, const char* expected, const Json& found)
{
    // The message names the JSON type actually found, taken from jsoncoding::typeName.
    throw DecodingError(std::string("key '") + key + "': expected " + expected + ", found " +
                        jsoncoding::typeName(found));
}

// Throws on absence; the returned reference points into obj and lives only as long as obj.
const Json& member(const Json& obj, const char* key)
{
    const auto it = obj.find(key);
    if (it == obj.end())
        missing(key);
    return *it;
}

// Accepts stored integers and integral doubles below 9.0e15 in magnitude, so the conversion in
// toInteger is exact: 3.0 passes, 3.5 fails, and 1e16 fails.
bool isInteger(const Json& j)
{
    if (j.is_number_integer())
        return true;
    // An integral floating-point number is accepted as an integer too.
    if (j.is_number_float()) {
        const double d = j.get<double>();
        return std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15;
    }
    return false;
}

qint64 toInteger(const Json& j)
{
    // The unsigned check comes first so that large unsigned values are read through uint64 instead
    // of a signed get.
    if (j.is_number_unsigned())
        return qint64(j.get<std::uint64_t>());
    if (j.is_number_integer())
        return j.get<qint64>();
    // Reached only for a double that isInteger accepted, so the cast drops no fraction.
    return qint64(j.get<double>());
}

// Required text member: throws when it is missing or not a string, and converts the UTF-8 bytes to
// a QString.
QString text(const Json& obj, const char* key)
{
    const Json& j = member(obj, key);
    if (!j.is_string())
        mismatch(key, "a string", j);
    return QString::fromStdString(j.get_ref<const std::string&>());
}

// Returns nullopt for an absent or null member, decimal text for an integer (429 becomes "429"),
// and throws for any other non-string type.
std::optional<QString> optionalText(const Json& obj, const char* key)
{
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return std::nullopt;
    // Some services send a numeric error code; it is still a code.
    if (it->is_number_integer())
        return QString::number(toInteger(*it));
    if (!it->is_string())
        mismatch(key, "a string", *it);
    return QString::fromStdString(it->get_ref<const std::string&>());
}

// Required integer member; an integral double such as 4.0 is read as 4.
qint64 integer(const Json& obj, const char* key)
{
    const Json& j = member(obj, key);
    if (!isInteger(j))
        mismatch(key, "an integer", j);
    return toInteger(j);
}

// Like integer, but an absent or null member gives nullopt instead of an error.
std::optional<qint64> optionalInteger(const Json& obj, const char* key)
{
    const auto it = obj.find(key);
    if (it == obj.end() || it->is_null())
        return std::nullopt;
    if (!isInteger(*it))
        mismatch(key, "an integer", *it);
    return toInteger(*it);
}

// Throws unless the member exists and is an object. Some callers use it only for this check and
// then move the member out of the non-const JSON.
const Json& object(const Json& obj, const char* key)
{
    const Json& j = member(obj, key);
    if (!j.is_object())
        mismatch(key, "an object", j);
    return j;
}

// Each entry names a member that must exist. Kind s needs a string, i an integer as isInteger
// defines it, o an object, and a only needs the member present.
void checkMembers(const Json& obj, const char* required)
{
    // required: space-separated "name:k" entries.
    std::string s(required);
    // For example, "item_id:s output_index:i" checks item_id as text and then output_index as an
    // integer, stopping at the first failure.
    std::size_t pos = 0;
    while (pos < s.size()) {
        std::size_t end = s.find(' ', pos);
        if (end == std::string::npos)
            end = s.size();
        const std::string entry = s.substr(pos, end - pos);
        // Steps past the separating space; at the last entry this moves pos beyond the end and
        // ends the loop.
        pos = end + 1;
        // Doubled spaces produce empty entries, which are skipped.
        if (entry.empty())
            continue;
        const std::size_t colon = entry.find(':');
        const std::string name = entry.substr(0, colon);
        const char kind = entry[colon + 1];
        // member throws for a missing name before the kind is checked.
        const Json& j = member(obj, name.c_str());
        if (kind == 's' && !j.is_string())
            mismatch(name.c_str(), "a string", j);
        if (kind == 'i' && !isInteger(j))
            mismatch(name.c_str(), "an integer", j);
        if (kind == 'o' && !j.is_object())
            mismatch(name.c_str(), "an object", j);
    }
}

// The output item kinds and the members each must carry. Recorded streams
// show a web search call item with only id, type and status when added.
const std::map<std::string, const char*>& outputItemKinds()
{
    // Keyed by the item's "type" text; a type not listed here makes checkOutputItem fail.
    static const std::map<std::string, const char*> kinds = {
        {"message", "id:s role:s status:s content:a"},
        {"file_search_call", "id:s status:s queries:a"},
        {"function_call", "call_id:s name:s arguments:s"},
        {"web_search_call", "id:s status:s"},
        {"computer_call", "id:s call_id:s action:o pending_safety_checks:a status:s"},
        {"reasoning", "id:s summary:a"},
        {"image_generation_call", "id:s status:s"},
        {"code_interpreter_call", "id:s status:s"},
        {"local_shell_call", "id:s call_id:s action:o status:s"},
        {"mcp_call", "id:s name:s server_label:s arguments:s"},
        {"mcp_list_tools", "id:s server_label:s tools:a"},
        {"mcp_approval_request", "id:s name:s server_label:s arguments:s"},
    };
    return kinds;
}

// Every failure, whether from a non-object, a missing or unknown type, or a bad member, ends in
// the same message without naming the member.
void checkOutputItem(const Json& item)
{
    const char* const failure = "None of the known OutputItem cases could be decoded.";
    if (!item.is_object())
        throw DecodingError(failure);
    const auto type = item.find("type");
    if (type == item.end() || !type->is_string())
        throw DecodingError(failure);
    const auto kind = outputItemKinds().find(type->get<std::string>());
    if (kind == outputItemKinds().end())
        throw DecodingError(failure);
    // The member-level error from checkMembers is swapped for the generic failure text.
    try {
        checkMembers(item, kind->second);
    } catch (const DecodingError&) {
        throw DecodingError(failure);
    }
}

// created_at, tools and output are first required to be present (kind a) and then given their
// stricter type checks below. metadata must be present but may be null, and tool_choice may be
// text or an object.
void checkResponseObject(const Json& response)
{
    checkMembers(response, "created_at:a id:s model:s object:s status:s text:o tools:a output:a");
    // operator[] on the const object is used only after checkMembers or member has shown the key
    // to exist.
    if (!member(response, "created_at").is_number())
        mismatch("created_at", "a number", response["created_at"]);
    const Json& metadata = member(response, "metadata");
    if (!metadata.is_object() && !metadata.is_null())
        mismatch("metadata", "an object", metadata);
    if (!member(response, "parallel_tool_calls").is_boolean())
        mismatch("parallel_tool_calls", "a Boolean", response["parallel_tool_calls"]);
    const Json& toolChoice = member(response, "tool_choice");
    if (!toolChoice.is_string() && !toolChoice.is_object())
        mismatch("tool_choice", "a string or an object", toolChoice);
    if (!response["tools"].is_array())
        mismatch("tools", "a list", response["tools"]);
    if (!response["output"].is_array())
        mismatch("output", "a list", response["output"]);
}

// json is taken as an rvalue so that item, annotation and delta objects can be moved out instead
// of copied. Members are read in braced-list order, so the first missing member in that order is
// the one reported.
ResponseStreamEvent::Payload decodePayload(const WireType& wire, const QString& type, Json&& json)
{
    switch (wire.payload) {
    case Payload::response: {
        const Json& response = object(json, "response");
        checkResponseObject(response);
        return ResponseEvent{type, optionalInteger(json, "sequence_number"), response};
    }
    case Payload::outputItem: {
        // output_index is read before the item is checked, so a missing index is reported ahead of
        // a malformed item.
        OutputItemEvent e{type, integer(json, "output_index"), optionalInteger(json, "sequence_number"), {}};
        checkOutputItem(member(json, "item"));
        // The key is known to exist because member succeeded just above.
        e.item = std::move(json["item"]);
        return e;
    }
    case Payload::outputTextDelta:
        return OutputTextDeltaEvent{type,
                                    text(json, "item_id"),
                                    integer(json, "output_index"),
                                    integer(json, "content_index"),
                                    text(json, "delta"),
                                    integer(json, "sequence_number")};
    case Payload::outputTextDone:
        return OutputTextDoneEvent{type,
                                   text(json, "item_id"),
                                   integer(json, "output_index"),
                                   integer(json, "content_index"),
                                   text(json, "text"),
                                   integer(json, "sequence_number")};
    case Payload::webSearchCall:
        return WebSearchCallEvent{type, integer(json, "output_index"), text(json, "item_id"),
                                  integer(json, "sequence_number")};
    case Payload::annotationAdded: {
        OutputTextAnnotationAddedEvent e{type,
                                         text(json, "item_id"),
                                         integer(json, "output_index"),
                                         integer(json, "content_index"),
                                         integer(json, "annotation_index"),
                                         integer(json, "sequence_number"),
                                         {}};
        // The result is discarded; the call only throws when the annotation is missing or is not
        // an object.
        object(json, "annotation");
        e.annotation = std::move(json["annotation"]);
        return e;
    }
    case Payload::reasoningDelta: {
        ReasoningDeltaEvent e{
            type, text(json, "item_id"),           integer(json, "output_index"), integer(json, "content_index"),
            {},   integer(json, "sequence_number")};
        // Same check-then-move pattern as for annotation: delta must be an object here.
        object(json, "delta");
        e.delta = std::move(json["delta"]);
        return e;
    }
    case Payload::reasoningDone:
        return ReasoningDoneEvent{type,
                                  text(json, "item_id"),
                                  integer(json, "output_index"),
                                  integer(json, "content_index"),
                                  text(json, "text"),
                                  integer(json, "sequence_number")};
    // Shared by reasoning_text.delta, which reads content_index, and reasoning_summary_text.delta,
    // which reads summary_index; the other index keeps its default.
    case Payload::reasoningTextDelta: {
        ReasoningTextDeltaEvent e;
        e.type = type;
        e.itemId = text(json, "item_id");
        e.outputIndex = integer(json, "output_index");
        if (wire.eventCase == Case::reasoningText)
            e.contentIndex = integer(json, "content_index");
        else
            e.summaryIndex = integer(json, "summary_index");
        e.delta = text(json, "delta");
        e.sequenceNumber = integer(json, "sequence_number");
        return e;
    }
    case Payload::error: {
        ErrorEvent e;
        e.type = type;
        e.sequenceNumber = integer(json, "sequence_number");
        // Services send the details flat or inside a nested "error" object.
        const auto nested = json.find("error");
        // For example, {"type":"error","sequence_number":3,"error":{"message":"x"}} reads from the
        // nested object, while a top-level "message" is read when "error" is absent or not an
        // object.
        const Json& details = nested != json.end() && nested->is_object() ? *nested : json;
        e.message = text(details, "message");
        e.code = optionalText(details, "code");
        e.param = optionalText(details, "param");
        // Comparing addresses tells the nested case apart; errorType is read only from a nested
        // error object.
        if (&details != &json)
            e.errorType = optionalText(details, "type");
        return e;
    }
    // Only membership and member types are checked; the whole object is kept as the payload.
    case Payload::schema: checkMembers(json, wire.required); return SchemaPayload{std::move(json)};
    }
    // Reached only for a Payload value outside the listed enumerators.
    return std::monostate{};
}

// Parses again with exceptions on, only to obtain the parser's own message for data that the
// non-throwing parse rejected. If this parse succeeds, the fallback text is returned.
std::string jsonParseError(const QByteArray& data)
{
    try {
        const Json parsed = Json::parse(data.begin(), data.end());
        (void)parsed;
    } catch (const Json::exception& e) {
        return e.what();
    }
    return "the data is not a JSON object";
}

// Consecutive deltas of one item reuse the same QString instead of converting the UTF-8 bytes
// again. The cache is thread_local, so each thread keeps its own last id.
QString cachedItemId(std::string_view id)
{
    // Every delta of an answer part names the same item.
    static thread_local std::string lastId;
    static thread_local QString lastText;
    // The isNull test forces a conversion on a thread's first call, before lastText has ever been
    // set.
    if (id != lastId || lastText.isNull()) {
        lastId = id;
        lastText = QString::fromUtf8(id.data(), qsizetype(id.size()));
    }
    return lastText;
}

// The members a frequent event is read from, in FlatMember order.
enum FlatMember { mType, mItemId, mOutputIndex, mContentIndex, mSummaryIndex, mDelta, mText, mSequenceNumber, mCount };
// Must stay in FlatMember order, because the scanner's results are read back as m[mType],
// m[mItemId] and so on.
constexpr std::string_view kFlatMemberNames[mCount] = {
    "type", "item_id", "output_index", "content_index", "summary_index", "delta", "text", "sequence_number"};

}  // namespace

// Handles only the four kinds whose members are all flat text or integers, reading them without
// building a JSON tree. Returning nullopt means "use decodeEventThoroughly" and not failure, so
// any doubt about the shape returns nullopt.
std::optional<ResponseStreamEvent>
ModelResponseEventsStreamInterpreter::decodeFrequentEvent(const QString& eventType, const QByteArray& data)
{
    const auto wire = wireTypes().constFind(eventType);
    if (wire == wireTypes().constEnd())
        return std::nullopt;
    const Payload payload = wire->payload;
    if (payload != Payload::outputTextDelta && payload != Payload::outputTextDone &&
        payload != Payload::webSearchCall && payload != Payload::reasoningTextDelta)
        return std::nullopt;
    using Kind = FlatObjectScanner::Kind;
    FlatObjectScanner::Member m[mCount];
    if (!FlatObjectScanner::scan(std::string_view(data.constData(), std::size_t(data.size())), kFlatMemberNames, m))
        return std::nullopt;
    auto has = [&m](FlatMember f, Kind k) { return m[f].kind == k; };
    auto toText = [&m](FlatMember f) { return QString::fromUtf8(m[f].text.data(), qsizetype(m[f].text.size())); };
    // The data's own type must equal the event name exactly, so events named "message" or left
    // unnamed fall through to the thorough path, which derives their name from the data.
    if (!has(mType, Kind::string) || QLatin1String(m[mType].text.data(), qsizetype(m[mType].text.size())) != eventType ||
        !has(mItemId, Kind::string) || !has(mOutputIndex, Kind::integer) || !has(mSequenceNumber, Kind::integer))
        return std::nullopt;

    ResponseStreamEvent event;
    event.eventCase = wire->eventCase;
    event.subCase = wire->subCase;
    // Takes the table's key string, which is implicitly shared, rather than copying eventType.
    event.type = wire.key();
    const QString item = cachedItemId(m[mItemId].text);
    const qint64 output = m[mOutputIndex].integer;
    const qint64 sequence = m[mSequenceNumber].integer;
    switch (payload) {
    case Payload::outputTextDelta:
    case Payload::outputTextDone: {
        // A delta event carries its text in "delta", and a done event carries it in "text".
        const FlatMember textField = payload == Payload::outputTextDelta ? mDelta : mText;
        if (!has(mContentIndex, Kind::integer) || !has(textField, Kind::string))
            return std::nullopt;
        if (payload == Payload::outputTextDelta)
            event.payload =
                OutputTextDeltaEvent{event.type, item, output, m[mContentIndex].integer, toText(textField), sequence};
        else
            event.payload =
                OutputTextDoneEvent{event.type, item, output, m[mContentIndex].integer, toText(textField), sequence};
        return event;
    }
    case Payload::webSearchCall:
        event.payload = WebSearchCallEvent{event.type, output, item, sequence};
        return event;
    case Payload::reasoningTextDelta: {
        // reasoning_text.delta carries content_index; reasoning_summary_text.delta carries
        // summary_index.
        const FlatMember index = wire->eventCase == Case::reasoningText ? mContentIndex : mSummaryIndex;
        if (!has(index, Kind::integer) || !has(mDelta, Kind::string))
            return std::nullopt;
        ReasoningTextDeltaEvent e;
        e.type = event.type;
        e.itemId = item;
        e.outputIndex = output;
        (index == mContentIndex ? e.contentIndex : e.summaryIndex) = m[index].integer;
        e.delta = toText(mDelta);
        e.sequenceNumber = sequence;
        event.payload = std::move(e);
        return event;
    }
    // Not reached, because the check near the top already excludes every other payload kind.
    default: return std::nullopt;
    }
}

// The lambdas capture this, so the parser's callbacks reach this object only while it stays at the
// address it was built at.
ModelResponseEventsStreamInterpreter::ModelResponseEventsStreamInterpreter()
{
    m_parser.onEventDispatched = [this](ServerSentEventsStreamParser::Event&& event) { handleEvent(std::move(event)); };
    // Parser errors are wrapped in ClientError and are dropped when no onError is set.
    m_parser.onError = [this](ServerSentEventsStreamParser::ParsingError&& error) {
        if (onError)
            onError(ClientError(std::move(error)));
    };
}

// Exact match only; the dotted annotation name is not a key, so it is reported as unrecognised.
bool ModelResponseEventsStreamInterpreter::isRecognizedType(const QString& type)
{
    return wireTypes().contains(type);
}

void ModelResponseEventsStreamInterpreter::processData(QByteArrayView chunk)
{
    // Once the body is known to be JSON, chunks are only buffered up to kMaxJsonBody bytes in
    // total, and bytes beyond that limit are dropped.
    if (m_isJsonBody) {
        if (m_jsonBody.size() < kMaxJsonBody)
            m_jsonBody.append(chunk.first(std::min(chunk.size(), kMaxJsonBody - m_jsonBody.size())));
        return;
    }
    // Checked for every chunk before the start test, so an error body that arrives whole in one
    // chunk is reported even in the middle of a stream. Event-stream lines fail the first-byte
    // test without being parsed.
    if (auto errorResponse = JSONResponseErrorDecoder::decodeErrorResponse(chunk)) {
        if (onError)
            onError(ClientError(*errorResponse));
        return;
    }
    // Only the first chunk with a significant byte decides the mode; whitespace-only chunks leave
    // m_started false and go on to the parser.
    if (!m_started) {
        const auto first = std::find_if(chunk.begin(), chunk.end(), [](char c) {
            return c != ' ' && c != '\t' && c != '\r' && c != '\n';
        });
        if (first != chunk.end()) {
            m_started = true;
            // Only '{' switches to buffering; a chunk starting with '[' that is not an error list
            // goes to the event-stream parser.
            if (*first == '{') {
                // No line of an event stream starts with a brace.
                m_isJsonBody = true;
                m_jsonBody = chunk.first(std::min(chunk.size(), kMaxJsonBody)).toByteArray();
                return;
            }
        }
    }
    m_parser.processData(chunk);
}

// Call once after the last chunk, so that a buffered JSON body is reported or the parser is told
// the stream has ended.
void ModelResponseEventsStreamInterpreter::finish()
{
    if (m_isJsonBody) {
        reportJsonBody();
        return;
    }
    m_parser.finish();
}

// The mode and buffer are cleared before any callback runs. A body cut at kMaxJsonBody can fail to
// parse and then yields the generic JSON error below.
void ModelResponseEventsStreamInterpreter::reportJsonBody()
{
    m_isJsonBody = false;
    const QByteArray body = std::exchange(m_jsonBody, QByteArray());
    if (!onError)
        return;
    if (auto errorResponse = JSONResponseErrorDecoder::decodeErrorResponse(body))
        onError(ClientError(*errorResponse));
    else
        onError(ClientError(JSONDecodingError{
            QStringLiteral("the service answered with JSON that is neither an event stream nor an error")}));
}

// Tries the flat scan first, then full decoding. data is passed by reference to the first call and
// moved only into the second.
std::optional<ResponseStreamEvent>
ModelResponseEventsStreamInterpreter::decodeEvent(const QString& eventType, QByteArray data, QString* skippedType)
{
    if (auto frequent = decodeFrequentEvent(eventType, data))
        return frequent;
    return decodeEventThoroughly(eventType, std::move(data), skippedType);
}

std::optional<ResponseStreamEvent> ModelResponseEventsStreamInterpreter::decodeEventThoroughly(const QString& eventType,
                                                                                             QByteArray data,
                                                                                             QString* skippedType)
{
    // Nesting is bounded before parsing, so data that nests too deeply is rejected with an error
    // naming the event, or "event" when the name is empty.
    if (!jsoncoding::isNestingWithinLimit(std::string_view(data.constData(), std::size_t(data.size()))))
        throw DecodingError((eventType.isEmpty() ? std::string("event") : eventType.toStdString()) +
                            ": the data nests deeper than " + std::to_string(jsoncoding::kMaxNestingDepth) + " levels");
    // The parse does not throw; invalid JSON becomes a discarded value, so an event of unknown
    // type can still be skipped before any parse error is raised.
    Json json = Json::parse(data.begin(), data.end(), nullptr, false);
    auto jsonType = [&json]() -> const std::string* {
        if (!json.is_object())
            return nullptr;
        const auto it = json.find("type");
        return it != json.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
    };

    QString type = eventType;
    const std::string* dataType = jsonType();
    // The service names this event with a dot where the event list has an
    // underscore; both the name and the payload's own type are repaired.
    if (type == QLatin1String(kAnnotationWireName) || (dataType && *dataType == kAnnotationWireName)) {
        // Rewrites every occurrence of the dotted name in the raw bytes, not only the type member,
        // and then parses again.
        data.replace(kAnnotationWireName, kAnnotationName);
        json = Json::parse(data.begin(), data.end(), nullptr, false);
        type = QString::fromLatin1(kAnnotationName);
    } else if (type.isEmpty() || type == QLatin1String("message")) {
        if (dataType)
            type = QString::fromStdString(*dataType);
    }

    const auto wire = wireTypes().constFind(type);
    if (wire == wireTypes().constEnd()) {
        // The name reported as skipped is the one after any renaming.
        if (skippedType)
            *skippedType = type;
        return std::nullopt;
    }
    // Parse errors are raised only for events whose type is in the table.
    if (json.is_discarded())
        throw DecodingError(type.toStdString() + ": " + jsonParseError(data));
    if (!json.is_object())
        throw DecodingError(type.toStdString() + ": expected an object, found " + jsoncoding::typeName(json));
    // For events named from their data this always matches; for events named by the stream, a
    // mismatched "type" is a decoding error.
    const QString ownType = text(json, "type");
    if (ownType != type)
        throw DecodingError(type.toStdString() + ": key 'type': expected \"" + type.toStdString() + "\", found \"" +
                            ownType.toStdString() + "\"");

    ResponseStreamEvent event;
    event.eventCase = wire->eventCase;
    event.subCase = wire->subCase;
    event.type = type;
    try {
        event.payload = decodePayload(*wire, type, std::move(json));
    } catch (const DecodingError& e) {
        throw DecodingError(type.toStdString() + ": " + e.what());
    }
    return event;
}

// Any decoding failure, whether DecodingError or a JSON library exception, becomes a
// JSONDecodingError passed to onError; other exceptions propagate to the parser.
void ModelResponseEventsStreamInterpreter::handleEvent(ServerSentEventsStreamParser::Event&& event)
{
    try {
        QString skipped;
        auto decoded = decodeEvent(event.eventType, std::move(event.data), &skipped);
        if (!decoded) {
            if (onEventSkipped)
                onEventSkipped(skipped);
            return;
        }
        // Set only after an event has decoded successfully; skipped and failed events leave the
        // flag unchanged.
        m_hasReadEvent = true;
        if (onEventDispatched)
            onEventDispatched(std::move(*decoded));
    } catch (const DecodingError& e) {
        if (onError)
            onError(ClientError(JSONDecodingError{QString::fromStdString(e.what())}));
    } catch (const Json::exception& e) {
        if (onError)
            onError(ClientError(JSONDecodingError{QString::fromStdString(e.what())}));
    }
}

}  // namespace quorvel
