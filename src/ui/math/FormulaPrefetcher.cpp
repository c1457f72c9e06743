#include "FormulaPrefetcher.h"

#include "MathTypesetter.h"
#include "content/ContentSegmenter.h"
#include "content/MarkdownRenderCache.h"

namespace quorvel {

namespace {

bool opensFormula(QStringView text)
{
    return text.contains(u"\\(") || text.contains(u"\\[");
}

bool closesFormula(QStringView text)
{
    return text.contains(u"\\)") || text.contains(u"\\]");
}

QList<MathFormula> formulasOf(const ContentSegments& segments)
{
    QList<MathFormula> formulas;
    for (const ContentSegment& segment : segments) {
        const SegmentKind& kind = segment.kind;
        // LaTeX tables get a notice instead of a formula (LaTeXView.qml).
        if (kind.kind != SegmentKind::Kind::latex || kind.text.contains(u"\\begin{tabular}") ||
            kind.text.contains(u"\\begin{longtable}"))
            continue;
        formulas.append({kind.text, kind.isDisplay});
    }
    return formulas;
}

}  // namespace

QList<MathFormula> FormulaPrefetcher::formulasIn(const QString& text)
{
    if (!opensFormula(text))
        return {};
    // Segmented as the block's view segments it, and kept where the view
    // will look first.
    MarkdownRenderCache& cache = MarkdownRenderCache::shared();
    const QString key = MarkdownRenderCache::key(text);
    if (std::optional<ContentSegments> known = cache.get(key))
        return formulasOf(*known);
    const ContentSegments segments = ContentSegmenter::parseContent(text);
    cache.set(segments, key);
    return formulasOf(segments);
}

void FormulaPrefetcher::blockCompleted(const QString& text)
{
    m_workingSeen = 0;
    send(formulasIn(text));
}

void FormulaPrefetcher::blockWritten(const QString& text)
{
    // A delimiter may have arrived in two pieces.
    const qsizetype from = text.size() >= m_workingSeen ? std::max<qsizetype>(0, m_workingSeen - 1) : 0;
    m_workingSeen = text.size();
    const QStringView added = QStringView(text).mid(from);
    // The engine loads while the first formula is being written.
    if (opensFormula(added))
        typesetter().warmUp();
    if (text.size() > kMaxWorkingCharacters || !closesFormula(added) || !opensFormula(text))
        return;
    // Not cached: the text is about to change.
    send(formulasOf(ContentSegmenter::parseContent(text)));
}

MathTypesetter& FormulaPrefetcher::typesetter() const
{
    return m_typesetter ? *m_typesetter : MathTypesetter::shared();
}

void FormulaPrefetcher::send(const QList<MathFormula>& formulas)
{
    if (formulas.isEmpty())
        return;
    typesetter().prefetch(formulas);
}

}  // namespace quorvel
