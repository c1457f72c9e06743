#pragma once

#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <optional>
#include <variant>

namespace quorvel {

// The key-value preference store. Values keep their type (Boolean, integer or
// text, and arrays apart from those), so a reader can tell a value of the
// wrong type from a missing one.
class PreferenceStore {
public:
    using Value = std::variant<bool, qint64, QString>;
    // An array value, such as a list of records; always a JSON array.
    using Array = nlohmann::ordered_json;

    virtual ~PreferenceStore() = default;

    // The stored value, or nothing when the key is missing or holds a kind of
    // value the store does not type (a list, an object, null).
    virtual std::optional<Value> value(const QString& key) const = 0;
    virtual void setValue(const QString& key, const Value& value) = 0;
    virtual void remove(const QString& key) = 0;
    virtual QStringList keys() const = 0;
    // The array stored under key, or nothing when the key is missing or holds
    // something else. Its elements are the reader's to check.
    virtual std::optional<Array> arrayValue(const QString& key) const = 0;
    // Stores an array; anything but an array is ignored.
    virtual void setArrayValue(const QString& key, const Array& array) = 0;

    std::optional<bool> boolValue(const QString& key) const;
    std::optional<qint64> intValue(const QString& key) const;
    std::optional<QString> stringValue(const QString& key) const;
};

}  // namespace quorvel
