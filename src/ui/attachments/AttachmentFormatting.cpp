/*
 * Derives attachment display text: a size string by magnitude, and a symbol name from the file's
 * extension.
 */
#include "attachments/AttachmentFormatting.h"

#include <QFileInfo>

namespace quorvel {

QString formattedFileSize(qint64 bytes)
{
    // 0xFFFFF is 1048575, so MB starts at exactly 1 MiB; 1572864 gives "1.5 MB", while 1048575
    // rounds to "1024 KB". Zero and negative sizes fall through to the byte form.
    if (bytes > 0xFFFFF)
        return QString::asprintf("%.1f MB", double(bytes) / 1048576.0);
    if (bytes > 1023)
        return QString::asprintf("%.0f KB", double(bytes) / 1024.0);
    return QString::number(bytes) + QStringLiteral(" B");
}

QString attachmentIconName(const QString& fileName)
{
    // suffix(), not completeSuffix(): "report.final.PDF" is a PDF.
    const QString extension = QFileInfo(fileName).suffix().toLower();
    if (extension == u"pdf")
        return QStringLiteral("doc.richtext");
    if (extension == u"html")
        return QStringLiteral("globe");
    if (extension == u"csv")
        return QStringLiteral("tablecells");
    if (extension == u"md")
        return QStringLiteral("text.document");
    return QStringLiteral("doc.text");
}

}  // namespace quorvel
