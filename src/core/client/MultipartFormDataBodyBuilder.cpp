/*
 * Writes a multipart/form-data body from a list of entries. The two factories wrap a text or file
 * entry in the entry's variant, the builder keeps the boundary and the entries, and build() walks
 * the entries in order, writing one part for each entry that carries its value and ending with the
 * closing delimiter.
 */
#include "client/MultipartFormDataBodyBuilder.h"

#include <QLocale>

namespace quorvel {

MultipartFormDataEntry MultipartFormDataEntry::file(QString paramName, std::optional<QString> fileName,
                                                    std::optional<QByteArray> fileData, QString contentType)
{
    return {File{std::move(paramName), std::move(fileName), std::move(fileData), std::move(contentType)}};
}

MultipartFormDataEntry MultipartFormDataEntry::string(QString paramName,
                                                      std::optional<std::variant<QString, qint64, double, bool>> value)
{
    return {String{std::move(paramName), std::move(value)}};
}

MultipartFormDataBodyBuilder::MultipartFormDataBodyBuilder(QString boundary, QList<MultipartFormDataEntry> entries)
    : m_boundary(std::move(boundary)), m_entries(std::move(entries))
{
}

namespace {
// Writes a text value as its UTF-8 bytes and a qint64 in plain decimal (42 gives "42"). A double
// takes the shortest form that reads back the same (2.5 gives "2.5"), and a bool gives "true" or
// "false".
QByteArray plainText(const std::variant<QString, qint64, double, bool>& value)
{
    if (const auto* s = std::get_if<QString>(&value))
        return s->toUtf8();
    if (const auto* i = std::get_if<qint64>(&value))
        return QByteArray::number(*i);
    if (const auto* d = std::get_if<double>(&value))
        return QByteArray::number(*d, 'g', QLocale::FloatingPointShortest);
    return std::get<bool>(value) ? "true" : "false";
}
}  // namespace

QByteArray MultipartFormDataBodyBuilder::build() const
{
    const QByteArray boundary = m_boundary.toUtf8();
    QByteArray body;
    for (const auto& entry : m_entries) {
        if (const auto* s = std::get_if<MultipartFormDataEntry::String>(&entry.value)) {
            // A text entry without a value leaves no trace: no delimiter and no header are written
            // for it.
            if (!s->value)
                continue;
            body += "--" + boundary + "\r\n";
            body += "Content-Disposition: form-data; name=\"" + s->paramName.toUtf8() + "\"\r\n\r\n";
            body += plainText(*s->value) + "\r\n";
        } else {
            const auto& f = std::get<MultipartFormDataEntry::File>(entry.value);
            // A file entry needs both a name and data to be written; its content type goes out as
            // given.
            if (!f.fileName || !f.fileData)
                continue;
            body += "--" + boundary + "\r\n";
            body += "Content-Disposition: form-data; name=\"" + f.paramName.toUtf8() + "\"; filename=\"" +
                    f.fileName->toUtf8() + "\"\r\n";
            body += "Content-Type: " + f.contentType.toUtf8() + "\r\n\r\n";
            body += *f.fileData;
            body += "\r\n";
        }
    }
    // The closing delimiter is written even when no part was, so an empty or all-absent list gives
    // just "--boundary--" and CR LF.
    body += "--" + boundary + "--\r\n";
    return body;
}

}  // namespace quorvel
