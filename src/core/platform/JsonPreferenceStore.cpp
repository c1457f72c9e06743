/*
 * Keeps preferences as one JSON object in memory, read once by the constructor and written back
 * whole by save after each change. Reads turn JSON members into the typed Value variant, and
 * anything else into nothing. Writes turn the variant back into JSON. A file that exists but does
 * not parse as an object is renamed aside, and the store starts empty.
 */
#include "platform/JsonPreferenceStore.h"

#include "models/JsonCoding.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace quorvel {

JsonPreferenceStore::JsonPreferenceStore(QString filePath) : m_path(std::move(filePath))
{
    load();
}

QString JsonPreferenceStore::defaultFilePath()
{
    // The folder is named after the application alone (~/.config/quorvel on
    // Linux), whatever organisation name the process carries.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u'/' +
           QCoreApplication::applicationName() + QStringLiteral("/preferences.json");
}

void JsonPreferenceStore::load()
{
    QFile file(m_path);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly))
        return;  // unreadable: use defaults, leave the file alone
    const QByteArray bytes = file.readAll();
    file.close();
    // The result is used only when it is present and is an object; a top-level array or scalar
    // counts as corrupt, like unparseable bytes.
    auto parsed = jsoncoding::tryParseExternal(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    if (parsed && parsed->is_object()) {
        m_data = std::move(*parsed);
        return;
    }
    // Keep what the user had: move the bad file aside under a name that says
    // when, and start from the defaults.
    const QString stamp = QDateTime::currentDateTimeUtc().toString("yyyyMMdd-HHmmss-zzz");
    QString aside = m_path + ".corrupt-" + stamp;
    // Adds -1, -2 and so on until the name is free, so two failed loads in the same millisecond do
    // not overwrite the earlier copy.
    for (int n = 1; QFile::exists(aside); ++n)
        aside = m_path + ".corrupt-" + stamp + "-" + QString::number(n);
    // If the rename fails, the bad file stays in place and setAsidePath stays empty; the next save
    // then writes over it.
    if (QFile::rename(m_path, aside))
        m_setAside = aside;
}

std::optional<PreferenceStore::Value> JsonPreferenceStore::value(const QString& key) const
{
    const auto it = m_data.find(key.toStdString());
    if (it == m_data.end())
        return std::nullopt;
    if (it->is_boolean())
        return Value(it->get<bool>());
    if (it->is_number_integer()) {
        // An unsigned integer above qint64's maximum, such as 2^63, would wrap when cast, so it
        // reads as missing instead.
        if (it->is_number_unsigned()) {
            const auto u = it->get<std::uint64_t>();
            if (u > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
                return std::nullopt;
            return Value(static_cast<qint64>(u));
        }
        return Value(static_cast<qint64>(it->get<std::int64_t>()));
    }
    if (it->is_string())
        return Value(QString::fromStdString(it->get<std::string>()));
    return std::nullopt;
}

void JsonPreferenceStore::setValue(const QString& key, const Value& value)
{
    // operator[] adds a new key at the end of the ordered object, and an existing member of any
    // kind is replaced where it stands.
    auto& slot = m_data[key.toStdString()];
    std::visit(
        [&slot](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, QString>)
                slot = v.toStdString();
            else if constexpr (std::is_same_v<T, bool>)
                slot = v;
            else
                slot = static_cast<std::int64_t>(v);
        },
        value);
    save();
}

void JsonPreferenceStore::remove(const QString& key)
{
    // Erasing a missing key writes nothing, so lastWriteSucceeded keeps its earlier result.
    if (m_data.erase(key.toStdString()) > 0)
        save();
}

std::optional<PreferenceStore::Array> JsonPreferenceStore::arrayValue(const QString& key) const
{
    const auto it = m_data.find(key.toStdString());
    if (it == m_data.end() || !it->is_array())
        return std::nullopt;
    return *it;
}

void JsonPreferenceStore::setArrayValue(const QString& key, const Array& array)
{
    if (!array.is_array())
        return;
    m_data[key.toStdString()] = array;
    save();
}

QStringList JsonPreferenceStore::keys() const
{
    QStringList out;
    for (auto it = m_data.begin(); it != m_data.end(); ++it)
        out << QString::fromStdString(it.key());
    return out;
}

void JsonPreferenceStore::save()
{
    // Cleared first so that every early return below reports a failed write.
    m_lastWriteOk = false;
    const QFileInfo info(m_path);
    if (!QDir().mkpath(info.absolutePath()))
        return;
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    // The temporary file gets the owner-only mode before any byte of the key
    // is written; the rename keeps it.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // error_handler_t::replace writes invalid UTF-8 in a string as U+FFFD instead of throwing, so
    // a bad byte cannot stop the save.
    const std::string text = m_data.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
    if (file.write(text.data(), qint64(text.size())) != qint64(text.size())) {
        file.cancelWriting();
        return;
    }
    m_lastWriteOk = file.commit();
}

}  // namespace quorvel
