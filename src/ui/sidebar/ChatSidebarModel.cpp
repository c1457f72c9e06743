#include "sidebar/ChatSidebarModel.h"

namespace quorvel {

ChatSidebarModel::ChatSidebarModel(QObject* parent) : ChatListModel(parent)
{
    connect(this, &ChatListModel::controllerChanged, this, &ChatSidebarModel::follow);
}

void ChatSidebarModel::follow()
{
    // The base class drops every connection of the previous controller to
    // this object, these included.
    if (ChatViewModel* c = controller())
        connect(c, &ChatViewModel::currentChatChanged, this, &ChatSidebarModel::updateCurrentMessageCount);
    updateCurrentMessageCount();
}

void ChatSidebarModel::updateCurrentMessageCount()
{
    // A conversation being read back counts its stored messages already.
    const ChatViewModel* c = controller();
    const int count = c && c->currentChat() ? c->currentChat()->messageCount() : 0;
    if (count == m_currentMessageCount)
        return;
    m_currentMessageCount = count;
    emit currentMessageCountChanged();
}

QVariant ChatSidebarModel::data(const QModelIndex& index, int role) const
{
    if (role == MessageCountRole) {
        if (!index.isValid() || index.row() >= items().size())
            return {};
        return items()[index.row()].messageCount();
    }
    return ChatListModel::data(index, role);
}

QHash<int, QByteArray> ChatSidebarModel::roleNames() const
{
    QHash<int, QByteArray> names = ChatListModel::roleNames();
    names.insert(MessageCountRole, "messageCount");
    return names;
}

}  // namespace quorvel
