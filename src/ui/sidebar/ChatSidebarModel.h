#pragma once

#include "listmodels/ChatListModel.h"

#include <QtQml/qqmlregistration.h>

namespace quorvel {

// The conversation list as the sidebar and the top bar need it: the rows of
// ChatListModel plus each conversation's number of messages (empty
// conversations show a dot and no time; one listed from the saved
// conversations counts its stored messages before they are read), and that
// number for the current conversation (the new-chat button shows only when
// it is not empty).
class ChatSidebarModel : public ChatListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int currentMessageCount READ currentMessageCount NOTIFY currentMessageCountChanged)
public:
    enum Role { MessageCountRole = PreviewRole + 100 };

    explicit ChatSidebarModel(QObject* parent = nullptr);

    int currentMessageCount() const { return m_currentMessageCount; }

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void currentMessageCountChanged();

private:
    void follow();
    void updateCurrentMessageCount();

    int m_currentMessageCount = 0;
};

}  // namespace quorvel
