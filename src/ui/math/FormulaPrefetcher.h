#pragma once

#include "MathFormula.h"

#include <QList>
#include <QString>

namespace quorvel {

class MathTypesetter;

// Sends the formulas of a streamed answer to the typesetter while the answer
// arrives, so that their images are ready (or nearly) when the views of
// their blocks are made. Fed the answer's blocks in order: each completed
// block once, and the block being written on every refresh, of which only
// the formulas already closed count. The main thread pays for segmenting a
// block once when it completes (and the segments go to the render cache,
// where its view finds them) and for the block being written only when a
// formula has closed in it since the last look.
class FormulaPrefetcher {
public:
    // Longer blocks being written are left to their completion.
    static constexpr qsizetype kMaxWorkingCharacters = 16 * 1024;

    // nullptr: the shared typesetter.
    explicit FormulaPrefetcher(MathTypesetter* typesetter = nullptr) : m_typesetter(typesetter) {}

    void blockCompleted(const QString& text);
    void blockWritten(const QString& text);

    // The formulas of a text that the views typeset, in order.
    static QList<MathFormula> formulasIn(const QString& text);

private:
    MathTypesetter& typesetter() const;
    void send(const QList<MathFormula>& formulas);

    MathTypesetter* m_typesetter;
    qsizetype m_workingSeen = 0;  // characters of the block being written already looked at
};

}  // namespace quorvel
