/*
 * Declares the QML-creatable model of attachments waiting to be sent. It follows the controller
 * set on it and exposes a count property, notified from row insertions, removals and resets.
 */
#pragma once

#include "conversation/ChatViewModel.h"
#include "listmodels/SyncedListModel.h"
#include "models/Attachment.h"

#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

// The attachments waiting to be sent with the next message.
class PendingAttachmentListModel : public SyncedListModel<Attachment> {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quorvel::ChatViewModel* controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    // Roles start after Qt::UserRole so they never clash with Qt's own; data also answers
    // Qt::DisplayRole with the file name.
    enum Role { IdRole = Qt::UserRole + 1, TypeRole, FileNameRole, StateRole, ThumbnailRole, FileSizeRole };

    explicit PendingAttachmentListModel(QObject* parent = nullptr);
    ChatViewModel* controller() const { return m_controller; }
    void setController(ChatViewModel* controller);
    // Always the same as rowCount for the top level.
    int count() const { return rowCount(); }

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void controllerChanged();
    void countChanged();

private:
    void sync();
    QPointer<ChatViewModel> m_controller;
};

}  // namespace quorvel
