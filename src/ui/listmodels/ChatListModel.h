#pragma once

#include "conversation/ChatViewModel.h"
#include "listmodels/SyncedListModel.h"
#include "models/Chat.h"

#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

// The conversation list, in the controller's order (the one last written
// in first).
class ChatListModel : public SyncedListModel<Chat> {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quorvel::ChatViewModel* controller READ controller WRITE setController NOTIFY controllerChanged)
public:
    enum Role { IdRole = Qt::UserRole + 1, TitleRole, TitleStateRole, CreatedAtRole, IsCurrentRole, HasActiveStreamRole, PreviewRole, LastActivityRole };

    explicit ChatListModel(QObject* parent = nullptr);
    ChatViewModel* controller() const { return m_controller; }
    void setController(ChatViewModel* controller);

    // The id of the conversation `step` rows from the current one, or "" past
    // either end.
    Q_INVOKABLE QString neighbourId(int step) const;

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void controllerChanged();

protected:
    std::optional<QList<int>> changedRoles(const Chat& before, const Chat& after) const override;

private:
    void sync();
    QPointer<ChatViewModel> m_controller;
    QString m_currentId;
};

}  // namespace quorvel
