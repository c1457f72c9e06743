#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace quorvel {

// One entry of a multipart form. An entry with an absent value (or file name
// or data) writes nothing.
struct MultipartFormDataEntry {
    struct File {
        QString paramName;
        std::optional<QString> fileName;
        std::optional<QByteArray> fileData;
        QString contentType;
    };
    struct String {
        QString paramName;
        // Text unchanged, a number in its shortest decimal form, a Boolean as true/false.
        std::optional<std::variant<QString, qint64, double, bool>> value;
    };
    std::variant<File, String> value;

    static MultipartFormDataEntry file(QString paramName, std::optional<QString> fileName,
                                       std::optional<QByteArray> fileData, QString contentType);
    static MultipartFormDataEntry string(QString paramName,
                                         std::optional<std::variant<QString, qint64, double, bool>> value);
};

// Writes a multipart/form-data body (CR LF line ends, UTF-8 text).
class MultipartFormDataBodyBuilder {
public:
    MultipartFormDataBodyBuilder(QString boundary, QList<MultipartFormDataEntry> entries);
    QByteArray build() const;

private:
    QString m_boundary;
    QList<MultipartFormDataEntry> m_entries;
};

}  // namespace quorvel
