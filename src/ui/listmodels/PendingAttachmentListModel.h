#pragma once

#include "conversation/ChatViewModel.h"
#include "models/Attachment.h"
#include "listmodels/SyncedListModel.h"

#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace quorvel {


// The attachments waiting to be sent with the next message.
class PendingAttachmentListModel : public SyncedListModel<Attachment> {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quorvel::ChatViewModel* controller READ controller WRITE setController NOTIFY controllerChanged)
public:
    enum Role { IdRole = Qt::UserRole + 1, TypeRole, FileNameRole, StateRole, ThumbnailRole, FileSizeRole };

    explicit PendingAttachmentListModel(QObject* parent = nullptr);
    ChatViewModel* controller() const { return m_controller; }
    void setController(ChatViewModel* controller);

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void controllerChanged();

private:
    void sync();
    QPointer<ChatViewModel> m_controller;
};

}  // namespace quorvel
