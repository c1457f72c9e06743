/*
 * Declares the two attachment kinds, the processing states an attachment passes through, the
 * attachment record and its Json conversions. processingState defaults to pending for a new
 * attachment but is never encoded, so decoded ones come back completed; a fileSize of 0 stands for
 * an unknown size, and negative sizes are read as 0.
 */
#pragma once

#include "models/JsonCoding.h"

#include <QString>

#include <optional>

namespace quorvel {

enum class AttachmentType { document, image };
enum class AttachmentProcessingState { pending, processing, completed, failed };

QString toString(AttachmentType t);
QString toString(AttachmentProcessingState s);
std::optional<AttachmentType> attachmentTypeFromString(const QString& s);

// A file sent with a user message.
struct Attachment {
    QString id;
    AttachmentType type = AttachmentType::document;
    QString fileName;
    std::optional<QString> mimeType;
    std::optional<QString> base64;
    std::optional<QString> thumbnailBase64;
    std::optional<QString> textContent;
    std::optional<QString> description;
    qint64 fileSize = 0;
    std::optional<QString> encryptionKey;
    AttachmentProcessingState processingState = AttachmentProcessingState::pending;

    bool operator==(const Attachment&) const = default;
};

void to_json(Json& j, const Attachment& a);
Attachment decodeAttachment(const Json& j);

}  // namespace quorvel
