/*
 * Keeps a table from attachment id to image data and thumbnail, gathered from each tracked
 * controller's current chat, pending attachments and viewer images. Each relevant controller
 * signal rebuilds the whole table at once. The new table is built without the lock and swapped in
 * under the mutex. find() copies an entry out under the same mutex, so it sees either the old
 * table or the new one, never a half-built one.
 */
#include "attachments/AttachmentImageIndex.h"

#include "conversation/ChatViewModel.h"

#include <QMutexLocker>

namespace quorvel {

namespace {

// Only images enter. A field is written only when the source has it, so a later source without
// data keeps an earlier value, and one with data replaces it.
void add(AttachmentImageIndex::Table& table, const Attachment& a)
{
    if (a.type != AttachmentType::image)
        return;
    auto& entry = table[a.id];
    if (a.base64)
        entry.base64 = a.base64;
    if (a.thumbnailBase64)
        entry.thumbnailBase64 = a.thumbnailBase64;
}

}  // namespace

AttachmentImageIndex::AttachmentImageIndex(QObject* parent) : QObject(parent) {}

AttachmentImageIndex& AttachmentImageIndex::shared()
{
    static AttachmentImageIndex index;
    return index;
}

void AttachmentImageIndex::track(ChatViewModel* controller)
{
    // Null and already tracked controllers are ignored, so a controller's connections are never
    // made twice.
    if (!controller || m_controllers.contains(controller))
        return;
    m_controllers.append(controller);
    // Rebuilt at once, not later: a view asks for the picture in the same
    // turn of the event loop as the change that shows it.
    connect(controller, &ChatViewModel::currentChatChanged, this, &AttachmentImageIndex::rebuild);
    connect(controller, &ChatViewModel::pendingAttachmentsChanged, this, &AttachmentImageIndex::rebuild);
    connect(controller, &ChatViewModel::imageViewerChanged, this, &AttachmentImageIndex::rebuild);
    // Removes this controller and any others already gone, whether or not its pointer has cleared
    // yet, then rebuilds without their attachments.
    connect(controller, &QObject::destroyed, this, [this, controller] {
        m_controllers.removeIf([controller](const QPointer<ChatViewModel>& p) { return !p || p == controller; });
        rebuild();
    });
    rebuild();
}

std::optional<AttachmentImageIndex::Sources> AttachmentImageIndex::find(const QString& attachmentId) const
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_table.constFind(attachmentId);
    if (it == m_table.cend())
        return std::nullopt;
    return *it;
}

AttachmentImageIndex::Table AttachmentImageIndex::collect(const QList<Message>& messages,
                                                          const QList<Attachment>& pending,
                                                          const QHash<QString, QString>& pendingThumbnails,
                                                          const QList<Attachment>& viewerImages)
{
    Table table;
    for (const auto& message : messages)
        for (const auto& a : message.attachments)
            add(table, a);
    for (const auto& a : pending) {
        add(table, a);
        const auto thumbnail = pendingThumbnails.constFind(a.id);
        // The separate thumbnail map is used only for pending images that brought no thumbnail of
        // their own.
        if (a.type == AttachmentType::image && thumbnail != pendingThumbnails.cend() && !table[a.id].thumbnailBase64)
            table[a.id].thumbnailBase64 = *thumbnail;
    }
    // Viewer images come last, so any data they carry overwrites what the chat or pending list
    // gave for the same id.
    for (const auto& a : viewerImages)
        add(table, a);
    return table;
}

void AttachmentImageIndex::rebuild()
{
    Table table;
    for (const auto& controller : std::as_const(m_controllers)) {
        if (!controller)
            continue;
        // Static, so that without a current chat the conditional still yields a reference to a
        // list that outlives the call.
        static const QList<Message> none;
        const Table part = collect(controller->currentChat() ? controller->currentChat()->messages : none,
                                   controller->pendingAttachments(), controller->pendingImageThumbnails(),
                                   controller->imageViewerImages());
        // Merging controllers replaces a duplicate id's entry whole: a later controller's entry
        // wins, and its fields are not merged with the earlier one.
        table.insert(part);
    }
    // Only the swap holds the lock; the old table, now in table, is freed after the lock is
    // released.
    QMutexLocker lock(&m_mutex);
    m_table.swap(table);
}

}  // namespace quorvel
