/*
 * Bridges the attachment views to the attachment modules: display formatting, image addresses,
 * controller tracking, the picker's document kinds, and copying picked or photographed files. The
 * QML engine creates the singleton through create(), which installs one AttachmentImageProvider
 * per engine, built over the shared AttachmentImageIndex. track() keeps that index filled from the
 * tracked controllers. The addresses built here carry an attachment id in their path for that
 * provider.
 */
#include "attachments/AttachmentHelper.h"

#include "attachments/AttachmentFormatting.h"
#include "attachments/AttachmentImageIndex.h"
#include "attachments/AttachmentImageProvider.h"
#include "attachments/PickedFiles.h"
#include "conversation/ChatViewModel.h"

#include <QImage>
#include <QQmlEngine>

namespace quorvel {

namespace {

// name is Latin-1 text shown in the file dialog; patterns are glob masks matched against file
// names.
struct DocumentType {
    const char* name;
    QStringList patterns;
};

const QList<DocumentType>& documentTypeList()
{
    // Markdown has no registered media type everywhere; by its extension it
    // is read like any text file.
    static const QList<DocumentType> types = {
        {"PDF", {QStringLiteral("*.pdf")}},
        {"Plain text", {QStringLiteral("*.txt"), QStringLiteral("*.text")}},
        {"HTML", {QStringLiteral("*.html"), QStringLiteral("*.htm")}},
        {"CSV", {QStringLiteral("*.csv")}},
        {"Markdown", {QStringLiteral("*.md")}},
    };
    return types;
}

}  // namespace

AttachmentHelper* AttachmentHelper::create(QQmlEngine* engine, QJSEngine*)
{
    // Checked first, so a second create() on the same engine keeps the provider already installed;
    // the engine owns the provider it is given.
    if (engine && !engine->imageProvider(QLatin1String(AttachmentImageProvider::kProviderId)))
        engine->addImageProvider(QLatin1String(AttachmentImageProvider::kProviderId),
                                 new AttachmentImageProvider(AttachmentImageIndex::shared()));
    return new AttachmentHelper;
}

QString AttachmentHelper::formattedFileSize(qint64 bytes)
{
    return quorvel::formattedFileSize(bytes);
}

QString AttachmentHelper::iconName(const QString& fileName)
{
    return attachmentIconName(fileName);
}

QUrl AttachmentHelper::imageAddress(const QString& attachmentId, bool thumbnailOnly, double cornerFraction)
{
    if (attachmentId.isEmpty())
        return {};
    // The id is percent-encoded, so a slash or '?' in it cannot split the path or start the query.
    // For example, id "a/b" with thumbnailOnly and corner 0.25 ends in
    // "/a%2Fb/thumbnail?corner=0.25".
    QString address = QStringLiteral("image://%1/%2")
                          .arg(QLatin1String(AttachmentImageProvider::kProviderId),
                               QString::fromUtf8(QUrl::toPercentEncoding(attachmentId)));
    if (thumbnailOnly)
        address += QStringLiteral("/thumbnail");
    // A zero or negative fraction adds no query, so square corners are the default.
    if (cornerFraction > 0)
        address += QStringLiteral("?corner=") + QString::number(cornerFraction);
    return QUrl(address);
}

void AttachmentHelper::track(QObject* controller)
{
    // An object that is not a ChatViewModel casts to null, which track() ignores.
    AttachmentImageIndex::shared().track(qobject_cast<ChatViewModel*>(controller));
}

QVariantList AttachmentHelper::viewerImages(QObject* controller)
{
    QVariantList out;
    // Any other object yields an empty list; hasImageData reflects only the full data, not a
    // thumbnail.
    if (auto* vm = qobject_cast<ChatViewModel*>(controller))
        for (const auto& a : vm->imageViewerImages())
            out << QVariantMap{{"id", a.id},
                               {"type", toString(a.type)},
                               {"fileName", a.fileName},
                               {"hasImageData", a.base64.has_value()},
                               {"fileSize", a.fileSize},
                               {"processingState", toString(a.processingState)}};
    return out;
}

QVariantList AttachmentHelper::documentTypes()
{
    QVariantList out;
    for (const auto& t : documentTypeList())
        out << QVariantMap{{"name", QString::fromLatin1(t.name)}, {"patterns", t.patterns}};
    return out;
}

QStringList AttachmentHelper::documentNameFilters()
{
    QStringList all;
    QStringList filters;
    for (const auto& t : documentTypeList()) {
        all << t.patterns;
        filters << QStringLiteral("%1 (%2)").arg(QLatin1String(t.name), t.patterns.join(u' '));
    }
    // Prepended after the loop, so the combined filter comes first: "Documents (*.pdf *.txt *.text
    // *.html *.htm *.csv *.md)", then "PDF (*.pdf)" and the rest in list order.
    filters.prepend(QStringLiteral("Documents (%1)").arg(all.join(u' ')));
    return filters;
}

QVariantMap AttachmentHelper::copyPickedDocument(const QUrl& picked)
{
    // A URL that is not a local file is passed on in its full string form.
    const QString path = picked.isLocalFile() ? picked.toLocalFile() : picked.toString();
    const auto copy = quorvel::copyPickedDocument(path);
    if (!copy)
        return {};
    return {{"path", copy->path}, {"fileName", copy->fileName}};
}

QString AttachmentHelper::saveCameraPhoto(const QImage& image)
{
    // A failed save becomes an empty string, which QML can test directly.
    return quorvel::saveCameraPhoto(image).value_or(QString());
}

}  // namespace quorvel
