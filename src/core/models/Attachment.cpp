/*
 * Gives attachment enums their text names and converts attachments to and from Json. Encoding
 * writes optional fields only when present and the size only when positive; decoding supplies an
 * id when one is missing, rejects an unknown type, and marks every decoded attachment completed,
 * because processing state is never part of the record.
 */
#include "models/Attachment.h"

#include <algorithm>

namespace quorvel {

using namespace jsoncoding;

QString toString(AttachmentType t)
{
    // Every value other than image is written as "document".
    return t == AttachmentType::image ? QStringLiteral("image") : QStringLiteral("document");
}

QString toString(AttachmentProcessingState s)
{
    switch (s) {
    case AttachmentProcessingState::pending: return QStringLiteral("pending");
    case AttachmentProcessingState::processing: return QStringLiteral("processing");
    case AttachmentProcessingState::completed: return QStringLiteral("completed");
    case AttachmentProcessingState::failed: return QStringLiteral("failed");
    }
    // Reached only for a value outside the enumerators; gives an empty string.
    return {};
}

std::optional<AttachmentType> attachmentTypeFromString(const QString& s)
{
    if (s == QLatin1String("document"))
        return AttachmentType::document;
    if (s == QLatin1String("image"))
        return AttachmentType::image;
    return std::nullopt;
}

void to_json(Json& j, const Attachment& a)
{
    j = Json::object();
    j["id"] = toStd(a.id);
    j["type"] = toStd(toString(a.type));
    j["fileName"] = toStd(a.fileName);
    // Key and pointer pairs, so each present optional is written by one loop.
    const std::pair<const char*, const std::optional<QString>*> optionals[] = {
        {"mimeType", &a.mimeType},       {"base64", &a.base64},
        {"thumbnailBase64", &a.thumbnailBase64}, {"textContent", &a.textContent},
        {"description", &a.description},
    };
    for (const auto& [key, value] : optionals)
        if (*value)
            j[key] = toStd(**value);
    // A zero size is omitted; decoding reads a missing size back as 0.
    if (a.fileSize > 0)
        j["fileSize"] = a.fileSize;
    if (a.encryptionKey)
        j["encryptionKey"] = toStd(*a.encryptionKey);
}

Attachment decodeAttachment(const Json& j)
{
    requireObject(j, "Attachment");
    Attachment a;
    // A record without an id gets a fresh one; value_or's argument is built even when the id is
    // there.
    a.id = optionalString(j, "id").value_or(newLowercaseUuid());
    const QString type = requireString(j, "type");
    const auto parsed = attachmentTypeFromString(type);
    if (!parsed)
        throw DecodingError("key 'type': '" + toStd(type) + "' is not an attachment type");
    a.type = *parsed;
    a.fileName = requireString(j, "fileName");
    a.mimeType = optionalString(j, "mimeType");
    a.base64 = optionalString(j, "base64");
    a.thumbnailBase64 = optionalString(j, "thumbnailBase64");
    a.textContent = optionalString(j, "textContent");
    a.description = optionalString(j, "description");
    // A negative size is as unknown as a missing one (and is never written).
    a.fileSize = std::max<qint64>(0, optionalInt(j, "fileSize").value_or(0));
    a.encryptionKey = optionalString(j, "encryptionKey");
    // Processing state is not stored, so anything read back counts as finished.
    a.processingState = AttachmentProcessingState::completed;
    return a;
}

}  // namespace quorvel
