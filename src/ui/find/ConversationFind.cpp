/*
 * Counts the query's matches in each message row as the views show it and keeps the current match
 * as one index m_current over all rows. search recounts every row; recount recounts a range after
 * dataChanged or when streaming ends. Both read text through shownText, which caches each
 * message's shown text by id. currentRow and currentOccurrence decode m_current against m_counts,
 * and placeCurrentAt encodes a row and occurrence back, so the place must be decoded before the
 * counts change.
 */
#include "find/ConversationFind.h"

#include "content/ShownText.h"
#include "find/FindHighlighter.h"
#include "listmodels/MessageListModel.h"

#include <QJSValue>

namespace quorvel {

ConversationFind::ConversationFind(QObject* parent) : QObject(parent) {}

void ConversationFind::setModelValue(const QVariant& model)
{
    // QML may hand the model wrapped in a QJSValue; anything that is not a MessageListModel sets a
    // null model.
    QObject* object = model.metaType() == QMetaType::fromType<QJSValue>() ? model.value<QJSValue>().toQObject()
                                                                          : model.value<QObject*>();
    setModel(qobject_cast<MessageListModel*>(object));
}

void ConversationFind::setModel(MessageListModel* model)
{
    if (m_model == model)
        return;
    // Drops every connection from the old model to this object.
    if (m_model)
        m_model->disconnect(this);
    m_model = model;
    m_shown.clear();
    if (m_model) {
        // After a reset an id may name another message, so the cache and the place go, and search
        // starts again from m_fromRow.
        connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
            m_shown.clear();
            m_current = -1;
            search();
        });
        connect(m_model, &QAbstractItemModel::rowsInserted, this, &ConversationFind::search);
        connect(m_model, &QAbstractItemModel::rowsRemoved, this, &ConversationFind::search);
        connect(m_model, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex& from, const QModelIndex& to) { recount(from.row(), to.row()); });
    }
    emit modelChanged();
    search();
}

void ConversationFind::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    // Inactive, no text is kept.
    if (!m_active)
        m_shown.clear();
    emit activeChanged();
    search();
}

void ConversationFind::setQuery(const QString& query)
{
    if (m_query == query)
        return;
    // Typing on keeps the place where the longer query still matches; any
    // other query starts from what the list shows, not from where the last
    // one's match happened to be.
    const bool refined = !m_query.isEmpty() && query.startsWith(m_query, Qt::CaseInsensitive);
    m_query = query;
    emit queryChanged();
    if (!refined)
        m_current = -1;
    search();
    // Sent after every new query, even when the current match stayed.
    emit currentMatchChosen();
}

void ConversationFind::setFromRow(int row)
{
    // Negative rows count as row 0.
    row = std::max(row, 0);
    if (m_fromRow == row)
        return;
    m_fromRow = row;
    emit fromRowChanged();
}

void ConversationFind::setStreamingRow(int row)
{
    if (m_streamingRow == row)
        return;
    const int before = m_streamingRow;
    m_streamingRow = row;
    emit streamingRowChanged();
    // The answer that ended is drawn as final text now.
    if (before >= 0)
        recount(before, before);
}

QString ConversationFind::shownText(int row)
{
    const QModelIndex index = m_model->index(row);
    const QString id = m_model->data(index, MessageListModel::IdRole).toString();
    const QString content = m_model->data(index, MessageListModel::ContentRole).toString();
    const QVariant chunksValue = m_model->data(index, MessageListModel::ContentChunksRole);
    const QList<ContentChunk> chunks = chunksValue.value<QList<ContentChunk>>();
    const bool isStreaming = row == m_streamingRow;
    auto it = m_shown.find(id);
    // A message's text changes with its content (the chunks follow it).
    if (it != m_shown.end() && it->chunks == chunks.size() && it->isStreaming == isStreaming &&
        (it->content.constData() == content.constData() || it->content == content))
        return it->text;
    ShownText::Message message{m_model->data(index, MessageListModel::RoleRole).toString(), content,
                               m_model->data(index, MessageListModel::HasThoughtsRole).toBool(), chunks, isStreaming};
    // Formulas as the single character a drawn formula is: the counts must
    // be the views' own.
    Shown shown{content, chunks.size(), isStreaming, ShownText::ofMessage(message, ShownText::Formulas::object)};
    const QString text = shown.text;
    m_shown.insert(id, std::move(shown));
    return text;
}

void ConversationFind::search()
{
    // Read before the counts are cleared; afterwards currentRow would find nothing.
    const int row = currentRow();
    const int occurrence = currentOccurrence();
    m_counts.clear();
    m_total = 0;
    const int rows = m_model ? m_model->rowCount() : 0;
    if (m_active && !m_query.isEmpty()) {
        m_counts.reserve(rows);
        for (int i = 0; i < rows; ++i) {
            m_counts.append(int(FindHighlighter::count(shownText(i), m_query)));
            m_total += m_counts.last();
        }
    }
    // No current match: the first one at or after m_fromRow.
    if (row < 0)
        placeCurrentAt(m_fromRow, 0);
    else
        placeCurrentAt(row, occurrence);
}

void ConversationFind::recount(int first, int last)
{
    if (!m_active || m_query.isEmpty() || !m_model)
        return;
    // A row count that no longer matches the counts needs a full search.
    if (m_counts.size() != m_model->rowCount()) {
        search();
        return;
    }
    const int row = currentRow();
    const int occurrence = currentOccurrence();
    bool changed = false;
    for (int i = std::max(0, first); i <= last && i < m_counts.size(); ++i) {
        const int n = int(FindHighlighter::count(shownText(i), m_query));
        changed = changed || n != m_counts[i];
        // The total moves by the difference, not by a full sum.
        m_total += n - m_counts[i];
        m_counts[i] = n;
    }
    if (changed)
        placeCurrentAt(std::max(row, 0), std::max(occurrence, 0));
}

void ConversationFind::placeCurrentAt(int row, int occurrence)
{
    // The first match at or after that place, else the first of all.
    int index = -1;
    int before = 0;
    // Example: counts [2, 0, 3], row 1, occurrence 0: row 1 has no match 0, so row 2's first match
    // is chosen, index 2.
    for (int i = 0; i < m_counts.size() && index < 0; ++i) {
        if (i == row && occurrence < m_counts[i])
            index = before + occurrence;
        else if (i > row && m_counts[i] > 0)
            index = before;
        before += m_counts[i];
    }
    // Nothing at or after the place: wrap to the first match.
    if (index < 0 && m_total > 0)
        index = 0;
    m_current = index;
    emit matchesChanged();
}

int ConversationFind::currentRow() const
{
    if (m_current < 0)
        return -1;
    int before = 0;
    for (int i = 0; i < m_counts.size(); ++i) {
        // With counts [2, 0, 3], m_current 3 falls in row 2.
        if (m_current < before + m_counts[i])
            return i;
        before += m_counts[i];
    }
    return -1;
}

int ConversationFind::currentOccurrence() const
{
    const int row = currentRow();
    if (row < 0)
        return -1;
    int before = 0;
    for (int i = 0; i < row; ++i)
        before += m_counts[i];
    // Index 3 less the 2 matches before row 2: occurrence 1.
    return m_current - before;
}

int ConversationFind::countAt(int row) const
{
    return row >= 0 && row < m_counts.size() ? m_counts[row] : 0;
}

QString ConversationFind::label() const
{
    if (m_query.isEmpty() || !m_active)
        return {};
    if (m_total == 0)
        return tr("No matches");
    // Shown one-based: m_current 0 of 5 reads "1 of 5".
    return tr("%1 of %2").arg(m_current + 1).arg(m_total);
}

void ConversationFind::setCurrent(int index)
{
    if (m_total == 0)
        return;
    // Wraps both ways: with 5 matches, -1 gives 4 and 5 gives 0.
    m_current = (index % m_total + m_total) % m_total;
    emit matchesChanged();
    emit currentMatchChosen();
}

void ConversationFind::next()
{
    setCurrent(m_current + 1);
}

void ConversationFind::previous()
{
    setCurrent(m_current - 1);
}

}  // namespace quorvel
