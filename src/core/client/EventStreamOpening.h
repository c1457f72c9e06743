#pragma once

#include <QByteArray>
#include <QByteArrayView>

namespace quorvel {

// Tells from the first bytes of a successful answer's body whether it is an
// event stream at all: a line of an event stream opens with a comment
// (":") or one of the fields "data", "event", "id" and "retry"; a body that
// opens with "{" or "[" is JSON, which the event interpreters read as an
// error body. Anything else (an HTML page, plain text) is no answer of a
// model service. Decided within the first few bytes after any byte order
// mark and blank space, however the body is cut.
class EventStreamOpening {
public:
    enum class Verdict { undecided, eventStream, json, other };

    // Feeds the next piece of the body; returns the verdict so far, which
    // does not change once decided.
    Verdict feed(QByteArrayView chunk);
    Verdict verdict() const { return m_verdict; }

private:
    Verdict decide() const;

    Verdict m_verdict = Verdict::undecided;
    // The body's opening, from its first byte that is no blank space (and
    // no byte order mark): a field name is decided within six bytes.
    QByteArray m_head;
    // Bytes of a byte order mark seen at the very start.
    int m_bomBytes = 0;
    bool m_pastBom = false;
};

}  // namespace quorvel
