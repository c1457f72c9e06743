/*
 * The typed getters read the raw variant through value and return nothing both for a missing key
 * and for another type, so intValue on a Boolean gives nullopt.
 */
#include "platform/PreferenceStore.h"

namespace quorvel {

namespace {
template <typename T>
std::optional<T> typed(const std::optional<PreferenceStore::Value>& v)
{
    if (v && std::holds_alternative<T>(*v))
        return std::get<T>(*v);
    return std::nullopt;
}
}  // namespace

std::optional<bool> PreferenceStore::boolValue(const QString& key) const
{
    return typed<bool>(value(key));
}

std::optional<qint64> PreferenceStore::intValue(const QString& key) const
{
    return typed<qint64>(value(key));
}

std::optional<QString> PreferenceStore::stringValue(const QString& key) const
{
    return typed<QString>(value(key));
}

}  // namespace quorvel
