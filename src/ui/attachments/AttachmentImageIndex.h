#pragma once

#include "models/Attachment.h"
#include "models/Message.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace quorvel {

class ChatViewModel;

// The image data of the attachments the interface can show, by attachment
// id: those of the tracked controllers' current conversation, pending list
// and image viewer. Kept as a copy (the texts are shared, not duplicated) so
// image loading may ask from any thread, and a view can turn an id into a
// picture without the large Base64 texts passing through QML.
class AttachmentImageIndex : public QObject {
    Q_OBJECT
public:
    struct Sources {
        std::optional<QString> base64;
        std::optional<QString> thumbnailBase64;

        // The picture of the attachment: its full data, or its thumbnail
        // when the data is gone.
        std::optional<QString> full() const { return base64 ? base64 : thumbnailBase64; }
        bool operator==(const Sources&) const = default;
    };
    using Table = QHash<QString, Sources>;

    explicit AttachmentImageIndex(QObject* parent = nullptr);

    // The index the application's image provider reads.
    static AttachmentImageIndex& shared();

    // Follows the controller's published state from now on, until it is
    // destroyed. Tracking the same controller twice changes nothing.
    void track(ChatViewModel* controller);

    // Thread-safe.
    std::optional<Sources> find(const QString& attachmentId) const;

    // The image attachments of these lists, by id; a pending thumbnail fills
    // in for an attachment without one.
    static Table collect(const QList<Message>& messages, const QList<Attachment>& pending,
                         const QHash<QString, QString>& pendingThumbnails, const QList<Attachment>& viewerImages);

private:
    void rebuild();

    mutable QMutex m_mutex;
    Table m_table;
    QList<QPointer<ChatViewModel>> m_controllers;
};

}  // namespace quorvel
