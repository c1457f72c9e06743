/*
 * Splits a text/event-stream body into lines across arbitrary byte pieces and turns the lines into
 * events. processData finds the line ends, keeps only an unterminated tail between pieces, and
 * passes each complete line to processLine. processLine fills the data, event type, id and retry
 * buffers. An empty line calls dispatch, which emits one event through onEventDispatched and
 * clears the buffers for the next event. finish drops whatever is still unterminated.
 */
#include "client/ServerSentEventsStreamParser.h"

#include <cstring>
#include <limits>

namespace quorvel {

namespace {
constexpr char CR = 13;
constexpr char LF = 10;

// Position of the first CR or LF at or after from, or -1.
qsizetype findLineEnd(const char* p, qsizetype from, qsizetype n)
{
    for (qsizetype i = from; i < n; ++i) {
        const char c = p[i];
        if (c == LF || c == CR)
            return i;
    }
    return -1;
}
}  // namespace

// Strict check: a truncated sequence, a stray continuation byte, a lead byte of F8 or above, an
// overlong form, a surrogate or a code point past U+10FFFF all fail.
bool ServerSentEventsStreamParser::isValidUtf8(QByteArrayView bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        // Skip ASCII eight bytes at a time: answer text is mostly ASCII.
        while (i + 8 <= n) {
            std::uint64_t word;
            // memcpy reads the eight bytes without an unaligned access. The mask tests the high
            // bit of each byte, so any non-ASCII byte ends the fast path.
            std::memcpy(&word, p + i, 8);
            if (word & 0x8080808080808080ULL)
                break;
            i += 8;
        }
        if (i >= n)
            break;
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len = 0;
        unsigned cp = 0;
        // The lead byte gives the length: 110xxxxx starts two bytes, 1110xxxx three and 11110xxx
        // four. Its low bits start the code point.
        if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + len > n)
            return false;
        for (int k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // For example, C0 80 decodes to 0 in two bytes (overlong), ED A0 80 gives D800 (a
        // surrogate) and F4 90 80 80 gives 110000 (too large). All three fail.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

QString ServerSentEventsStreamParser::Event::decodedData() const
{
    // Invalid data and empty data both give an empty string.
    return isValidUtf8(data) ? QString::fromUtf8(data) : QString();
}

QString ServerSentEventsStreamParser::ParsingError::description() const
{
    // Only the first 200 bytes of the line are shown in the description.
    const QString lineText = QString::fromUtf8(lineData.left(200));
    switch (kind) {
    case Kind::decodingFieldNameFailed:
        return QStringLiteral("decodingFieldNameFailed: the field name of the line \"%1\" is not valid UTF-8")
            .arg(lineText);
    case Kind::decodingFieldValueFailed:
        return QStringLiteral("decodingFieldValueFailed: the field value of the line \"%1\" is not valid UTF-8")
            .arg(lineText);
    }
    return {};
}

void ServerSentEventsStreamParser::processData(QByteArrayView chunk)
{
    if (chunk.isEmpty())
        return;
    // A UTF-8 byte order mark is dropped once, from the first non-empty piece only.
    if (m_isFirstChunk) {
        m_isFirstChunk = false;
        if (chunk.size() >= 3 && quint8(chunk[0]) == 0xEF && quint8(chunk[1]) == 0xBB && quint8(chunk[2]) == 0xBF)
            chunk = chunk.sliced(3);
    }
    const char* p = chunk.data();
    const qsizetype n = chunk.size();
    qsizetype i = 0;

    // For example, "data: a\r" followed by "\nb" dispatches the line "data: a" here and skips the
    // LF, and "b" becomes the new tail.
    if (m_pendingCR) {
        // The CR that ended the previous piece ends the line held in the
        // tail; an LF right after it belongs to the same line end.
        if (n == 0)
            return;
        m_pendingCR = false;
        const QByteArray line = std::exchange(m_incompleteLine, QByteArray());
        processLine(line);
        if (p[0] == LF)
            i = 1;
    }

    while (i < n) {
        const qsizetype end = findLineEnd(p, i, n);
        if (end < 0) {
            m_incompleteLine.append(p + i, n - i);
            return;
        }
        // Only the tail is ever copied; a line inside this piece is read in place.
        QByteArray joined;
        QByteArrayView line(p + i, end - i);
        // A line that began in an earlier piece is the stored tail joined with this piece's start.
        // The tail is emptied as it is taken.
        if (!m_incompleteLine.isEmpty()) {
            joined = std::exchange(m_incompleteLine, QByteArray());
            joined.append(line);
            line = joined;
        }
        // A lone LF, a CR followed by LF, and a lone CR each end one line.
        if (p[end] == LF) {
            processLine(line);
            i = end + 1;
        } else if (end + 1 < n) {
            processLine(line);
            // For "x\r\ny", end is at the CR, the next byte is LF, and scanning resumes two bytes
            // on, at "y".
            i = end + (p[end + 1] == LF ? 2 : 1);
        } else {
            // A CR as the last byte: whether an LF follows is not known yet.
            m_incompleteLine = joined.isNull() ? line.toByteArray() : std::move(joined);
            m_pendingCR = true;
            return;
        }
    }
}

void ServerSentEventsStreamParser::finish()
{
    // An unterminated line is never parsed and an event without its final
    // empty line is never dispatched.
    m_incompleteLine.clear();
    // The last event id and the first-piece flag are kept.
    m_pendingCR = false;
    m_dataBuffer.clear();
    m_eventTypeBuffer.clear();
    m_retry.reset();
}

void ServerSentEventsStreamParser::processLine(QByteArrayView line)
{
    // An empty line ends the current event.
    if (line.isEmpty()) {
        dispatch();
        return;
    }
    // A line starting with a colon is a comment.
    if (line[0] == ':')
        return;
    const qsizetype colon = line.indexOf(':');
    // A line without a colon is all field name with an empty value.
    const QByteArrayView name = colon < 0 ? line : line.first(colon);
    QByteArrayView value;
    if (colon >= 0) {
        value = line.sliced(colon + 1);
        // Only one leading space is removed from the value.
        if (!value.isEmpty() && value[0] == ' ')
            value = value.sliced(1);
    }
    auto fail = [&](ParsingError::Kind kind, QByteArrayView field) {
        if (onError)
            onError(ParsingError{kind, field.toByteArray(), line.toByteArray()});
    };
    if (name == "data") {
        // Data is not checked for UTF-8 here. Each data line is followed by an LF, and dispatch
        // chops the last one.
        m_dataBuffer.append(value);
        m_dataBuffer.append(LF);
        return;
    }
    if (name == "event") {
        if (!isValidUtf8(value))
            return fail(ParsingError::Kind::decodingFieldValueFailed, value);
        // Streams repeat a handful of event names; each is converted once.
        if (m_lastEventTypeBytes.isNull() || QByteArrayView(m_lastEventTypeBytes) != value) {
            m_lastEventTypeBytes = value.toByteArray();
            m_lastEventType = QString::fromUtf8(value);
        }
        m_eventTypeBuffer = m_lastEventType;
        return;
    }
    if (name == "id") {
        // An id containing a NUL byte is ignored and leaves the last id unchanged.
        if (value.contains('\0'))
            return;
        if (!isValidUtf8(value))
            return fail(ParsingError::Kind::decodingFieldValueFailed, value);
        m_lastEventIdBuffer = QString::fromUtf8(value);
        return;
    }
    if (name == "retry") {
        if (value.isEmpty())
            return;
        qint64 result = 0;
        for (const char c : value) {
            // Any character that is not a digit makes the whole field ignored.
            if (c < '0' || c > '9')
                return;
            const int digit = c - '0';
            // Stops before result * 10 + digit could pass the qint64 maximum, so a value too large
            // to hold is ignored too.
            if (result > (std::numeric_limits<qint64>::max() - digit) / 10)
                return;
            result = result * 10 + digit;
        }
        m_retry = result;
        return;
    }
    // Any other field name is ignored and reported only when it is not valid UTF-8.
    if (!isValidUtf8(name))
        fail(ParsingError::Kind::decodingFieldNameFailed, name);
}

void ServerSentEventsStreamParser::dispatch()
{
    // An event without data lines is not dispatched. Its type and retry are discarded.
    if (m_dataBuffer.isEmpty()) {
        m_eventTypeBuffer.clear();
        m_retry.reset();
        return;
    }
    // For example, the lines "data: a" and "data: b" leave "a\nb\n", and the event carries "a\nb".
    m_dataBuffer.chop(1);
    Event event;
    event.id = m_lastEventIdBuffer;
    event.data = std::exchange(m_dataBuffer, QByteArray());
    // An event with no "event" line is typed "message".
    event.eventType =
        m_eventTypeBuffer.isEmpty() ? QStringLiteral("message") : std::exchange(m_eventTypeBuffer, QString());
    m_eventTypeBuffer.clear();
    // A retry value goes out only with the event it came in, while the id carries over to later
    // events.
    event.retry = std::exchange(m_retry, std::nullopt);
    if (onEventDispatched)
        onEventDispatched(std::move(event));
}

}  // namespace quorvel
