#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace quorvel {

// The key-value preference store. Values keep their type (Boolean, integer or
// text), so a reader can tell a value of the wrong type from a missing one.
class PreferenceStore {
public:
    using Value = std::variant<bool, qint64, QString>;

    virtual ~PreferenceStore() = default;

    // The stored value, or nothing when the key is missing or holds a kind of
    // value the store does not type (a list, an object, null).
    virtual std::optional<Value> value(const QString& key) const = 0;
    virtual void setValue(const QString& key, const Value& value) = 0;
    virtual void remove(const QString& key) = 0;
    virtual QStringList keys() const = 0;

    std::optional<bool> boolValue(const QString& key) const;
    std::optional<qint64> intValue(const QString& key) const;
    std::optional<QString> stringValue(const QString& key) const;
};

}  // namespace quorvel
