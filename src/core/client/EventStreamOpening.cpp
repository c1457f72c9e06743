/*
 * Classifies the opening of a body byte by byte. A leading byte order mark is matched first and
 * leading blank space is dropped. Each later byte is added to the head and judged by decide()
 * until the verdict is no longer undecided, after which the remaining bytes are ignored.
 */
#include "client/EventStreamOpening.h"

#include <array>

namespace quorvel {

namespace {
constexpr char kBom[] = "\xEF\xBB\xBF";
constexpr std::array<QByteArrayView, 4> kFields = {"data", "event", "id", "retry"};

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
}  // namespace

EventStreamOpening::Verdict EventStreamOpening::feed(QByteArrayView chunk)
{
    for (qsizetype i = 0; i < chunk.size() && m_verdict == Verdict::undecided; ++i) {
        const char c = chunk[i];
        if (!m_pastBom) {
            // A stream may open with a byte order mark, as the parser allows.
            if (c == kBom[m_bomBytes]) {
                if (++m_bomBytes == 3)
                    m_pastBom = true;
                continue;
            }
            if (m_bomBytes > 0) {
                m_verdict = Verdict::other;  // a broken mark
                break;
            }
            m_pastBom = true;
        }
        if (m_head.isEmpty() && isBlank(c))
            continue;
        m_head.append(c);
        m_verdict = decide();
    }
    return m_verdict;
}

EventStreamOpening::Verdict EventStreamOpening::decide() const
{
    const char first = m_head.front();
    if (first == ':')
        return Verdict::eventStream;
    if (first == '{' || first == '[')
        return Verdict::json;
    const char last = m_head.back();
    const bool nameEnded = last == ':' || last == '\r' || last == '\n';
    // With the name closed by ':' or a line end, as in data:, the name must equal a field; while
    // still open, as in re, it only has to be a prefix of one, so dx already gives other.
    const QByteArrayView name = nameEnded ? QByteArrayView(m_head).chopped(1) : QByteArrayView(m_head);
    bool couldStillBe = false;
    for (const QByteArrayView field : kFields) {
        if (nameEnded && name == field)
            return Verdict::eventStream;
        if (!nameEnded && field.startsWith(name))
            couldStillBe = true;
    }
    return couldStillBe ? Verdict::undecided : Verdict::other;
}

}  // namespace quorvel
