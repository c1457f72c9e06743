/*
 * Turns a typed query into the sidebar's result rows. search asks the keeper for hits; take keeps
 * only the hits whose conversation the controller still lists and gives them the current titles;
 * setHits strips their snippets to plain text before any view reads them. The controller is taken
 * from the keeper and followed. It runs the search again when a chat comes to rest or is deleted,
 * and it refreshes each row's current flag when the current chat changes. Answers come back
 * through a callback carrying the query they answer, so stale ones can be dropped.
 */
#include "history/HistorySearchModel.h"

#include "conversation/ChatViewModel.h"
#include "history/HistorySearchQuery.h"
#include "history/SnippetPlainText.h"

#include <algorithm>

namespace quorvel {

HistorySearchModel::HistorySearchModel(QObject* parent) : QAbstractListModel(parent) {}

void HistorySearchModel::setKeeper(ChatHistoryKeeper* keeper)
{
    if (keeper == m_keeper)
        return;
    m_keeper = keeper;
    // The controller comes from the keeper, so it is followed again before searching, because take
    // filters hits against that controller's list.
    followController();
    search();
    emit keeperChanged();
}

void HistorySearchModel::followController()
{
    // Cuts every connection from the old controller to this object, so a replaced controller can
    // no longer start searches or move the current mark.
    if (m_controller)
        m_controller->disconnect(this);
    m_controller = m_keeper ? m_keeper->controller() : nullptr;
    if (m_controller) {
        // What is stored or deleted while results show is found (or not)
        // at once; the store makes its writes before the search.
        connect(m_controller, &ChatViewModel::chatAtRest, this, &HistorySearchModel::searchAgain);
        connect(m_controller, &ChatViewModel::chatDeleted, this, &HistorySearchModel::searchAgain);
        connect(m_controller, &ChatViewModel::currentChatIdChanged, this, &HistorySearchModel::markCurrent);
    }
    // Runs even without a controller, so m_currentId falls back to empty and no row stays marked
    // current.
    markCurrent();
}

void HistorySearchModel::setQuery(const QString& query)
{
    if (query == m_query)
        return;
    m_query = query;
    emit queryChanged();
    search();
}

void HistorySearchModel::search()
{
    // Whether the query is active is decided by HistorySearchQuery, not by m_query being empty, so
    // text it counts as empty clears the results just as no text does.
    const bool active = !HistorySearchQuery(m_query).isEmpty();
    if (active != m_active) {
        m_active = active;
        emit activeChanged();
    }
    if (!active || !m_keeper) {
        setHits({});
        setSearching(false);
        return;
    }
    setSearching(true);
    // The keeper's callback may run after this model is gone; the QPointer turns that case into a
    // no-op.
    QPointer<HistorySearchModel> self(this);
    m_keeper->search(m_query, [self](const QString& text, const QList<HistorySearchHit>& hits) {
        if (self)
            self->take(text, hits);
    });
}

void HistorySearchModel::searchAgain()
{
    // Stores and deletions matter only while results show; with no active query nothing is
    // searched.
    if (m_active)
        search();
}

// Answers arrive for whatever query was current when search ran. For example, hits for "ca" that
// arrive after "cat" was typed fail the comparison and are ignored.
void HistorySearchModel::take(const QString& text, const QList<HistorySearchHit>& hits)
{
    if (text != m_query)
        return;  // typed on since
    QList<HistorySearchHit> shown;
    shown.reserve(hits.size());
    // Without a controller nothing can be checked against the list, so every hit is dropped and
    // the rows empty.
    if (m_controller) {
        // The listed chats are indexed by id so each hit is checked with one lookup, not a scan of
        // the whole list.
        QHash<QString, const Chat*> listed;
        listed.reserve(m_controller->chats().size());
        for (const Chat& chat : m_controller->chats())
            listed.insert(chat.id, &chat);
        for (const HistorySearchHit& hit : hits) {
            const Chat* chat = listed.value(hit.id);
            if (!chat)
                continue;
            HistorySearchHit row = hit;
            // A title given since the last write shows as it is now.
            row.title = chat->title;
            shown.append(std::move(row));
        }
    }
    setHits(std::move(shown));
    setSearching(false);
}

void HistorySearchModel::setHits(QList<HistorySearchHit> hits)
{
    // Going from empty to empty skips the reset, so repeated clears while typing cost the views
    // nothing.
    if (hits.isEmpty() && m_hits.isEmpty())
        return;
    const int before = count();
    // The whole list is replaced in one reset; countChanged follows only when the size differs.
    beginResetModel();
    m_hits = std::move(hits);
    // The sidebar shows text, never the Markdown it was written in.
    for (HistorySearchHit& hit : m_hits)
        hit = SnippetPlainText::of(hit);
    endResetModel();
    if (count() != before)
        emit countChanged();
}

void HistorySearchModel::setSearching(bool searching)
{
    if (searching == m_searching)
        return;
    m_searching = searching;
    emit searchingChanged();
}

void HistorySearchModel::markCurrent()
{
    const QString current = m_controller ? m_controller->currentChatId() : QString();
    if (current == m_currentId)
        return;
    m_currentId = current;
    // Only the current-flag role of every row is refreshed; with no hits there is nothing to
    // notify, and index(count() - 1) would be -1.
    if (!m_hits.isEmpty())
        emit dataChanged(index(0), index(count() - 1), {IsCurrentRole});
}

int HistorySearchModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant HistorySearchModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    const HistorySearchHit& hit = m_hits[index.row()];
    switch (role) {
    case ChatIdRole: return hit.id;
    case Qt::DisplayRole:
    case TitleRole: return hit.title;
    case SnippetRole: return hit.snippet;
    case SnippetMarkupRole: return markup(hit);
    case IsCurrentRole: return hit.id == m_currentId;
    case MessageIdRole: return hit.messageId;
    default: return {};
    }
}

QHash<int, QByteArray> HistorySearchModel::roleNames() const
{
    return {{ChatIdRole, "chatId"},       {TitleRole, "title"},
            {SnippetRole, "snippet"},     {SnippetMarkupRole, "snippetMarkup"},
            {IsCurrentRole, "isCurrent"}, {MessageIdRole, "messageId"}};
}

QString HistorySearchModel::markup(const HistorySearchHit& hit)
{
    // Ranges are sorted and clamped so each starts no earlier than the end of the last bold run;
    // overlaps are trimmed, not nested. For snippet "abcdef" with ranges (3,2) and (1,3), the
    // result is a<b>bcd</b><b>e</b>f.
    QList<HistorySearchHit::Range> ranges = hit.highlights;
    std::sort(ranges.begin(), ranges.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    const QStringView snippet(hit.snippet);
    QString out;
    qsizetype at = 0;
    for (const auto& r : ranges) {
        const qsizetype start = std::clamp<qsizetype>(r.start, at, snippet.size());
        const qsizetype end = std::clamp<qsizetype>(qsizetype(r.start) + r.length, start, snippet.size());
        // A range lying wholly inside an earlier one, or past the snippet's end, clamps to nothing
        // and is skipped.
        if (end == start)
            continue;
        out += snippet.sliced(at, start - at).toString().toHtmlEscaped();
        out += QStringLiteral("<b>") + snippet.sliced(start, end - start).toString().toHtmlEscaped() +
               QStringLiteral("</b>");
        at = end;
    }
    // Each piece is escaped on its own, so the only tags in the result are the bold ones added
    // here.
    out += snippet.sliced(at).toString().toHtmlEscaped();
    return out;
}

}  // namespace quorvel
