/*
 * Shows the controller's pending attachments, following each pendingAttachmentsChanged through
 * SyncedListModel with the attachment id as identity. Clearing the controller empties the list.
 * The count property is notified from the model's own row signals.
 */
#include "listmodels/PendingAttachmentListModel.h"

#include "attachments/AttachmentImageIndex.h"

#include "conversation/ChatViewModel.h"

namespace quorvel {

PendingAttachmentListModel::PendingAttachmentListModel(QObject* parent) : SyncedListModel<Attachment>(parent)
{
    // Only insertions, removals and resets change the row count; moves and dataChanged leave it,
    // so they send no countChanged.
    connect(this, &QAbstractItemModel::rowsInserted, this, &PendingAttachmentListModel::countChanged);
    connect(this, &QAbstractItemModel::rowsRemoved, this, &PendingAttachmentListModel::countChanged);
    connect(this, &QAbstractItemModel::modelReset, this, &PendingAttachmentListModel::countChanged);
}

void PendingAttachmentListModel::setController(ChatViewModel* controller)
{
    if (controller == m_controller)
        return;
    if (m_controller)
        m_controller->disconnect(this);
    m_controller = controller;
    // The index first: it must hold a picture before a view of the changed
    // row asks for it, which happens in this model's own update.
    AttachmentImageIndex::shared().track(m_controller);
    if (m_controller)
        connect(m_controller, &ChatViewModel::pendingAttachmentsChanged, this, &PendingAttachmentListModel::sync);
    // Syncs even to a null controller, which removes every row.
    sync();
    emit controllerChanged();
}

void PendingAttachmentListModel::sync()
{
    syncTo(m_controller ? m_controller->pendingAttachments() : QList<Attachment>(),
           [](const Attachment& a) { return a.id; });
}

QVariant PendingAttachmentListModel::data(const QModelIndex& index, int role) const
{
    // An invalid index or a row past the end yields an empty QVariant.
    if (!index.isValid() || index.row() >= items().size())
        return {};
    const Attachment& a = items()[index.row()];
    switch (role) {
    case IdRole: return a.id;
    case TypeRole: return toString(a.type);
    case Qt::DisplayRole:
    case FileNameRole: return a.fileName;
    case StateRole: return toString(a.processingState);
    // A missing thumbnail is exposed as an empty string.
    case ThumbnailRole: return a.thumbnailBase64.value_or(QString());
    case FileSizeRole: return a.fileSize;
    default: return {};
    }
}

QHash<int, QByteArray> PendingAttachmentListModel::roleNames() const
{
    return {{IdRole, "attachmentId"}, {TypeRole, "type"},           {FileNameRole, "fileName"},
            {StateRole, "state"},     {ThumbnailRole, "thumbnail"}, {FileSizeRole, "fileSize"}};
}

}  // namespace quorvel
