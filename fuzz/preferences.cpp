// fuzz-links: quorvel_platform
// The preference file reader on arbitrary file contents. A file that is not a
// JSON object is moved aside unchanged and the store starts empty; a file that
// is one keeps every member across a write and a fresh read.
#include "models/JsonCoding.h"
#include "platform/JsonPreferenceStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace quorvel;

namespace {

const QTemporaryDir& folder()
{
    static const QTemporaryDir dir;
    if (!dir.isValid())
        std::abort();
    return dir;
}

void check(bool condition)
{
    if (!condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString path = folder().filePath(QStringLiteral("preferences.json"));
    {
        QFile file(path);
        check(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size());
    }
    const bool isObject = [&] {
        const auto parsed = jsoncoding::tryParseExternal(std::string_view(bytes.constData(), std::size_t(size)));
        return parsed && parsed->is_object();
    }();

    JsonPreferenceStore store(path);
    if (!isObject) {
        check(store.keys().isEmpty() && !store.setAsidePath().isEmpty() && !QFile::exists(path));
        QFile aside(store.setAsidePath());
        check(aside.open(QIODevice::ReadOnly) && aside.readAll() == bytes);
        aside.remove();
        return 0;
    }
    check(store.setAsidePath().isEmpty());

    const QStringList keys = store.keys();
    std::vector<std::optional<PreferenceStore::Value>> values;
    for (const QString& key : keys)
        values.push_back(store.value(key));

    // One write, then a fresh read of the file it wrote.
    const QString written = QStringLiteral("fuzz.written");
    const PreferenceStore::Value value = size % 3 == 0   ? PreferenceStore::Value(bool(size % 2))
                                         : size % 3 == 1 ? PreferenceStore::Value(qint64(size) - 100)
                                                         : PreferenceStore::Value(QString::fromUtf8(bytes.left(16)));
    store.setValue(written, value);
    check(store.lastWriteSucceeded());
    {
        JsonPreferenceStore reread(path);
        check(reread.setAsidePath().isEmpty());
        QStringList expectedKeys = keys;
        if (!expectedKeys.contains(written))
            expectedKeys << written;
        check(reread.keys() == expectedKeys);
        for (qsizetype i = 0; i < keys.size(); ++i) {
            if (keys[i] != written)
                check(reread.value(keys[i]) == values[std::size_t(i)]);
        }
        check(reread.value(written) == value);
        reread.remove(written);
    }
    check(!JsonPreferenceStore(path).keys().contains(written));
    QFile::remove(path);
    return 0;
}
