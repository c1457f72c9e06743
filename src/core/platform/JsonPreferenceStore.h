#pragma once

#include "platform/PreferenceStore.h"

#include <nlohmann/json.hpp>

namespace quorvel {

// The preference store kept as one JSON object in a file. Every change is
// written at once and atomically (temporary file, flush, rename), readable by
// the owner only, because the file holds the API key. A file that cannot be
// read as a JSON object is moved aside (never deleted) and the store starts
// empty; members of kinds the store does not type are kept as they are.
class JsonPreferenceStore final : public PreferenceStore {
public:
    explicit JsonPreferenceStore(QString filePath);

    std::optional<Value> value(const QString& key) const override;
    void setValue(const QString& key, const Value& value) override;
    void remove(const QString& key) override;
    QStringList keys() const override;
    std::optional<Array> arrayValue(const QString& key) const override;
    void setArrayValue(const QString& key, const Array& array) override;

    const QString& filePath() const { return m_path; }
    // Where a corrupt file was moved at load, or empty.
    const QString& setAsidePath() const { return m_setAside; }
    // Whether the last write reached the disk.
    bool lastWriteSucceeded() const { return m_lastWriteOk; }

    // The file the app uses: preferences.json in the platform's application
    // configuration folder.
    static QString defaultFilePath();

private:
    void load();
    void save();

    QString m_path;
    QString m_setAside;
    nlohmann::ordered_json m_data = nlohmann::ordered_json::object();
    bool m_lastWriteOk = true;
};

}  // namespace quorvel
