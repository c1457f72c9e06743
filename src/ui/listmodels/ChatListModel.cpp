/*
 * Mirrors the controller's chat list into rows through syncTo, keyed by chat id, and syncs again
 * whenever the controller reports that its chats or its current chat changed. changedRoles decides
 * which roles a row update touches, so streaming edits to message text reach no view unless the
 * shown preview changes. The current-row flag is tracked apart from the rows, because it comes
 * from the controller, not from the chat.
 */
#include "listmodels/ChatListModel.h"

#include "conversation/ChatViewModel.h"

namespace quorvel {

ChatListModel::ChatListModel(QObject* parent) : SyncedListModel<Chat>(parent) {}

void ChatListModel::setController(ChatViewModel* controller)
{
    if (controller == m_controller)
        return;
    // Dropping the old controller's connections stops its signals from syncing rows that now
    // follow another controller.
    if (m_controller)
        m_controller->disconnect(this);
    m_controller = controller;
    if (m_controller) {
        connect(m_controller, &ChatViewModel::chatsChanged, this, &ChatListModel::sync);
        connect(m_controller, &ChatViewModel::currentChatChanged, this, &ChatListModel::sync);
    }
    sync();
    emit controllerChanged();
}

void ChatListModel::sync()
{
    // The old id is kept so that only the rows losing and gaining the current mark are refreshed.
    const QString previousCurrent = m_currentId;
    m_currentId = m_controller ? m_controller->currentChatId() : QString();
    // Without a controller the rows sync to an empty list, so every row is removed.
    syncTo(m_controller ? m_controller->chats() : QList<Chat>(), [](const Chat& c) { return c.id; });
    if (previousCurrent != m_currentId) {
        for (int i = 0; i < rowCount(); ++i) {
            const QString& id = items()[i].id;
            if (id == previousCurrent || id == m_currentId)
                emit dataChanged(index(i), index(i), {IsCurrentRole});
        }
    }
}

namespace {

// The text of the first user message, which the preview shows.
QString firstQuestion(const Chat& chat)
{
    for (const auto& m : chat.messages)
        if (m.role == MessageRole::user && !QStringView(m.content).trimmed().isEmpty())
            return m.content;
    return {};
}

}  // namespace

std::optional<QList<int>> ChatListModel::changedRoles(const Chat& before, const Chat& after) const
{
    // nullopt here means the row is left as it is.
    if (before == after)
        return std::nullopt;
    // A streaming refresh changes the answer in a conversation many times a
    // second, which no row shows: only a change of what rows show reaches
    // them. Anything else besides the messages may be shown (by a model
    // built on this one), so it changes every role.
    Chat a = before;
    Chat b = after;
    a.messages.clear();
    b.messages.clear();
    a.storedMessageCount = before.messageCount();
    b.storedMessageCount = after.messageCount();
    a.storedLastActivity = before.lastActivity();
    b.storedLastActivity = after.lastActivity();
    if (!(a == b))
        return QList<int>{};
    if (firstQuestion(before) != firstQuestion(after))
        return QList<int>{PreviewRole};
    return std::nullopt;
}

QVariant ChatListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= items().size())
        return {};
    const Chat& c = items()[index.row()];
    switch (role) {
    case IdRole: return c.id;
    case Qt::DisplayRole:
    case TitleRole: return c.title;
    case TitleStateRole: return toString(c.titleState);
    case CreatedAtRole: return c.createdAt;
    case IsCurrentRole: return c.id == m_currentId;
    case HasActiveStreamRole: return c.hasActiveStream;
    // The preview is cut to 180 characters first, and its whitespace is then collapsed.
    case PreviewRole: return firstQuestion(c).left(180).simplified();
    case LastActivityRole: return c.lastActivity();
    default: return {};
    }
}

QHash<int, QByteArray> ChatListModel::roleNames() const
{
    return {{IdRole, "chatId"},           {TitleRole, "title"},         {TitleStateRole, "titleState"},
            {CreatedAtRole, "createdAt"}, {IsCurrentRole, "isCurrent"}, {HasActiveStreamRole, "hasActiveStream"},
            {PreviewRole, "preview"},   {LastActivityRole, "lastActivity"}};
}

QString ChatListModel::neighbourId(int step) const
{
    const auto& rows = items();
    // The current id is read from the controller, not from m_currentId, so the answer holds even
    // before the next sync; if the current chat is not listed, the result is empty.
    const QString current = m_controller ? m_controller->currentChatId() : QString();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows[i].id != current)
            continue;
        // A step of -1 gives the row above the current one, and 1 the row below.
        const qsizetype next = i + step;
        return next >= 0 && next < rows.size() ? rows[next].id : QString();
    }
    return {};
}

}  // namespace quorvel
