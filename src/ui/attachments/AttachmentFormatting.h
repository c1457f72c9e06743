#pragma once

#include <QString>

namespace quorvel {

// The size of a file as the attachment views show it: one decimal in MB from
// 1 MiB on, whole KB from 1 KiB on, bytes below that.
QString formattedFileSize(qint64 bytes);

// The symbol name for an attachment, chosen by the extension of its file
// name, whatever its case.
QString attachmentIconName(const QString& fileName);

}  // namespace quorvel
