/*
 * Turns a Chat Completions server-sent event stream into Responses stream events. processData
 * feeds bytes to ServerSentEventsStreamParser, unless the body starts with { or [; in that case it
 * collects the bytes as a JSON body and reports them as an error at finish. Each dispatched event
 * is decoded, shortcut first, into a ChatCompletionChunk. Content passes through a small state
 * machine that splits a leading <think>…</think> block off as reasoning, holding text in m_held
 * while a tag may be cut across deltas. Events go to onEventDispatched with a rising sequence
 * number and failures go to onError, while m_failed, m_done and m_finished stop further output.
 */
#include "client/ChatCompletionsStreamInterpreter.h"

#include "client/JSONResponseErrorDecoder.h"

#include <algorithm>
#include <utility>

namespace quorvel {

namespace {

// Every text delta carries this item id and every reasoning delta the next one, both with output
// and content index 0.
const QString kTextItemId = QStringLiteral("chat_completion");
const QString kReasoningItemId = QStringLiteral("chat_completion_reasoning");
const QString kOpenTag = QStringLiteral("<think>");
const QString kCloseTag = QStringLiteral("</think>");

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\n' || c == u'\r' || c == u'\t';
}

qsizetype firstNonBlank(const QString& s)
{
    qsizetype i = 0;
    while (i < s.size() && isBlank(s[i]))
        ++i;
    return i;
}

}  // namespace

ChatCompletionsStreamInterpreter::ChatCompletionsStreamInterpreter()
{
    m_parser.onEventDispatched = [this](ServerSentEventsStreamParser::Event&& event) { handleEvent(std::move(event)); };
    m_parser.onError = [this](ServerSentEventsStreamParser::ParsingError&& error) {
        // A parse error that comes after the stream has already failed or finished is dropped, not
        // reported on top of the earlier end.
        if (!m_failed && !m_done)
            fail(ClientError(std::move(error)));
    };
}

ChatCompletionChunk ChatCompletionsStreamInterpreter::decodeChunk(QByteArrayView data)
{
    // The shortcut reads the common delta chunk without building a document; anything it cannot
    // settle goes to decode, which may throw.
    if (auto quick = ChatCompletionChunk::decodeFrequent(data))
        return std::move(*quick);
    return ChatCompletionChunk::decode(data);
}

void ChatCompletionsStreamInterpreter::processData(QByteArrayView chunk)
{
    if (m_isJsonBody) {
        // The body is capped at kMaxJsonBody bytes; later bytes are consumed and dropped.
        if (m_jsonBody.size() < kMaxJsonBody)
            m_jsonBody.append(chunk.first(std::min(chunk.size(), kMaxJsonBody - m_jsonBody.size())));
        return;
    }
    if (!m_started) {
        // Only the first non-blank byte of the whole body decides; chunks holding only blanks
        // leave m_started false.
        const auto first = std::find_if(chunk.begin(), chunk.end(),
                                        [](char c) { return c != ' ' && c != '\t' && c != '\r' && c != '\n'; });
        if (first != chunk.end()) {
            m_started = true;
            if (*first == '{' || *first == '[') {
                // No line of an event stream starts this way: the service
                // answered with a JSON document, most likely an error body.
                m_isJsonBody = true;
                m_jsonBody = chunk.first(std::min(chunk.size(), kMaxJsonBody)).toByteArray();
                return;
            }
        }
    }
    m_parser.processData(chunk);
}

void ChatCompletionsStreamInterpreter::finish(std::optional<ClientError> networkError)
{
    // A network error takes precedence over the collected body; otherwise the body is read as an
    // error response.
    if (m_isJsonBody) {
        if (networkError)
            fail(std::move(*networkError));
        else
            reportJsonBody();
        return;
    }
    // Lets the parser dispatch a last pending event before the checks below.
    m_parser.finish();
    // A stream that reached [DONE], a finish reason or an error ends quietly. Deltas followed by a
    // close with none of these count as a lost connection, unless the transport gave an error of
    // its own.
    if (m_failed || m_done || m_finished)
        return;
    // Whatever arrived stays part of the answer.
    flushHeldText();
    fail(networkError ? std::move(*networkError)
                      : ClientError(URLError{URLError::networkConnectionLost,
                                             QStringLiteral("The network connection was lost.")}));
}

void ChatCompletionsStreamInterpreter::reportJsonBody()
{
    // Cleared first, so the body is reported only once.
    m_isJsonBody = false;
    const QByteArray body = std::exchange(m_jsonBody, QByteArray());
    if (auto errorResponse = JSONResponseErrorDecoder::decodeErrorResponse(body))
        fail(ClientError(*errorResponse));
    else
        fail(ClientError(JSONDecodingError{
            QStringLiteral("the service answered with JSON that is neither an event stream nor an error")}));
}

void ChatCompletionsStreamInterpreter::handleEvent(ServerSentEventsStreamParser::Event&& event)
{
    // Events with empty data, and any event after an end, are ignored.
    if (m_failed || m_done || event.data.isEmpty())
        return;
    if (event.data == "[DONE]") {
        m_hasReadEvent = true;
        flushHeldText();
        // A finish reason already sent response.completed; with no finish reason, [DONE] completes
        // the response here. A length or content_filter reason set m_failed, so that [DONE] never
        // reaches this point.
        if (!m_finished)
            complete();
        m_done = true;
        if (onDone)
            onDone();
        return;
    }
    try {
        const ChatCompletionChunk chunk = decodeChunk(event.data);
        m_hasReadEvent = true;
        handleChunk(chunk);
    } catch (const DecodingError& e) {
        // Decoder errors and library exceptions alike end the stream as a JSON decoding error.
        fail(ClientError(JSONDecodingError{QString::fromStdString(e.what())}));
    } catch (const Json::exception& e) {
        fail(ClientError(JSONDecodingError{QString::fromStdString(e.what())}));
    }
}

void ChatCompletionsStreamInterpreter::handleChunk(const ChatCompletionChunk& chunk)
{
    if (chunk.error) {
        // Held text goes out before the error so that it is not lost.
        flushHeldText();
        emitError(*chunk.error);
        return;
    }
    // What follows the finish reason (the usage chunk) adds nothing to the answer.
    if (m_finished || !chunk.hasChoice)
        return;
    // Reasoning from the delta goes out before the content of the same chunk.
    if (chunk.reasoning)
        emitReasoning(*chunk.reasoning);
    if (chunk.content && !chunk.content->isEmpty())
        handleContent(*chunk.content);
    if (chunk.finishReason)
        handleFinishReason(*chunk.finishReason);
}

void ChatCompletionsStreamInterpreter::handleContent(const QString& content)
{
    // In leading, only blanks are held; in opening, the held text may still become <think>.
    // thinking is inside the block, afterThink drops the blanks after </think>, and text passes
    // everything through.
    switch (m_think) {
    case ThinkState::text: emitText(content); return;
    case ThinkState::thinking: think(content); return;
    case ThinkState::afterThink: leaveThinking(content); return;
    case ThinkState::leading:
    case ThinkState::opening: break;
    }
    m_held += content;
    const qsizetype start = firstNonBlank(m_held);
    // With only blanks so far, the text stays held, since a <think> may still follow.
    if (start == m_held.size()) {
        m_think = ThinkState::leading;
        return;
    }
    const QStringView rest = QStringView(m_held).sliced(start);
    // Held "\n<think>Plan" enters thinking with "Plan" as the first reasoning; the blanks before
    // the tag are dropped.
    if (rest.startsWith(kOpenTag)) {
        const QString inside = rest.sliced(kOpenTag.size()).toString();
        m_held.clear();
        m_think = ThinkState::thinking;
        think(inside);
        return;
    }
    // A prefix such as "<thi" stays held until the next delta settles it.
    if (QStringView(kOpenTag).startsWith(rest)) {
        m_think = ThinkState::opening;
        return;
    }
    // Not a thinking block: the text goes on as it came, white space and all.
    m_think = ThinkState::text;
    // Held "  Hello" goes out unchanged.
    emitText(std::exchange(m_held, QString()));
}

void ChatCompletionsStreamInterpreter::think(const QString& piece)
{
    m_held += piece;
    // The search covers the whole held text, so a tag split over two deltas is found once they are
    // joined.
    const qsizetype close = m_held.indexOf(kCloseTag);
    if (close >= 0) {
        const QString after = m_held.sliced(close + kCloseTag.size());
        m_held.truncate(close);
        emitReasoning(std::exchange(m_held, QString()));
        m_think = ThinkState::afterThink;
        leaveThinking(after);
        return;
    }
    // The end of the text may be the start of the closing tag, cut between
    // two deltas: it is held back until the next one says.
    qsizetype keep = std::min(m_held.size(), kCloseTag.size() - 1);
    while (keep > 0 && !m_held.endsWith(QStringView(kCloseTag).first(keep)))
        --keep;
    // When all the held text may be the start of the tag, nothing is sent yet.
    if (keep == m_held.size())
        return;
    const QString tail = m_held.right(keep);
    m_held.truncate(m_held.size() - keep);
    emitReasoning(std::exchange(m_held, tail));
}

void ChatCompletionsStreamInterpreter::leaveThinking(const QString& piece)
{
    m_held += piece;
    const qsizetype start = firstNonBlank(m_held);
    if (start == m_held.size())
        return;
    // Blank lines between the block and the answer go; the indentation of
    // the answer's first line stays.
    const qsizetype lineStart = start == 0 ? 0 : m_held.lastIndexOf(u'\n', start - 1) + 1;
    m_think = ThinkState::text;
    const QString text = m_held.sliced(lineStart);
    m_held.clear();
    emitText(text);
}

void ChatCompletionsStreamInterpreter::flushHeldText()
{
    // Text held in leading or opening goes out as text, and in thinking as reasoning, so an
    // unclosed block still arrives as reasoning; blanks held after </think> are dropped.
    const QString held = std::exchange(m_held, QString());
    switch (m_think) {
    case ThinkState::leading:
    case ThinkState::opening: emitText(held); break;
    case ThinkState::thinking: emitReasoning(held); break;
    case ThinkState::afterThink:
    case ThinkState::text: break;
    }
    m_think = ThinkState::text;
}

void ChatCompletionsStreamInterpreter::handleFinishReason(const QString& reason)
{
    flushHeldText();
    // From now on, chunks such as the usage chunk add nothing.
    m_finished = true;
    ErrorEvent error;
    error.type = QStringLiteral("error");
    // length and content_filter end the answer with an error whose code and errorType are the
    // reason; any other reason, such as stop, completes it.
    if (reason == QLatin1String("length"))
        error.message = kLengthSentence;
    else if (reason == QLatin1String("content_filter"))
        error.message = kContentFilterSentence;
    if (error.message.isEmpty()) {
        complete();
        return;
    }
    error.code = reason;
    error.errorType = reason;
    emitError(std::move(error));
}

void ChatCompletionsStreamInterpreter::complete()
{
    ResponseStreamEvent event;
    event.eventCase = ResponseStreamEvent::Case::completed;
    event.type = QStringLiteral("response.completed");
    // m_sequence is shared by every kind of event, so the numbers rise across text, reasoning,
    // error and completed events.
    event.payload = ResponseEvent{event.type, m_sequence++, Json{{"object", "response"}, {"status", "completed"}}};
    if (onEventDispatched)
        onEventDispatched(std::move(event));
}

void ChatCompletionsStreamInterpreter::emitText(const QString& text)
{
    if (text.isEmpty() || !onEventDispatched)
        return;
    ResponseStreamEvent event;
    event.eventCase = ResponseStreamEvent::Case::outputText;
    event.subCase = ResponseStreamEvent::SubCase::delta;
    event.type = QStringLiteral("response.output_text.delta");
    event.payload = OutputTextDeltaEvent{event.type, kTextItemId, 0, 0, text, m_sequence++};
    onEventDispatched(std::move(event));
}

void ChatCompletionsStreamInterpreter::emitReasoning(const QString& text)
{
    if (text.isEmpty() || !onEventDispatched)
        return;
    ResponseStreamEvent event;
    event.eventCase = ResponseStreamEvent::Case::reasoningText;
    event.subCase = ResponseStreamEvent::SubCase::delta;
    event.type = QStringLiteral("response.reasoning_text.delta");
    ReasoningTextDeltaEvent payload;
    payload.type = event.type;
    payload.itemId = kReasoningItemId;
    payload.contentIndex = 0;
    payload.delta = text;
    payload.sequenceNumber = m_sequence++;
    event.payload = std::move(payload);
    onEventDispatched(std::move(event));
}

void ChatCompletionsStreamInterpreter::emitError(ErrorEvent error)
{
    // The answer ends here; nothing after it is read.
    m_failed = true;
    // m_failed is set even with no listener, so the stream stops either way.
    if (!onEventDispatched)
        return;
    error.type = QStringLiteral("error");
    error.sequenceNumber = m_sequence++;
    ResponseStreamEvent event;
    event.eventCase = ResponseStreamEvent::Case::error;
    event.type = error.type;
    event.payload = std::move(error);
    onEventDispatched(std::move(event));
}

void ChatCompletionsStreamInterpreter::fail(ClientError&& error)
{
    // Unlike emitError, this reports through onError rather than as a stream event.
    m_failed = true;
    if (onError)
        onError(std::move(error));
}

}  // namespace quorvel
