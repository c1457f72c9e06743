/*
 * Converts a Service to and from the JSON record kept in the preference file, and answers two
 * derived questions about it: the protocol requests use and the preference that holds its key.
 * to_json writes the optional fields only when they carry something. decodeService reads the
 * record back leniently: it drops bad optional parts, and any bad required field turns the whole
 * record into nullopt instead of an error.
 */
#include "config/Service.h"

namespace quorvel {

using namespace jsoncoding;

ServiceProtocol Service::effectiveProtocol() const
{
    // A resolved protocol counts only for an automatic service; an explicit protocol wins even if
    // a resolvedProtocol is stored.
    if (protocol == ServiceProtocol::automatic && resolvedProtocol)
        return *resolvedProtocol;
    return protocol;
}

QString Service::keyPreferenceName() const
{
    // Example: with an empty keyPreference and id "abc", the name is "apiKey.abc".
    return keyPreference.isEmpty() ? QStringLiteral("apiKey.") + id : keyPreference;
}

void to_json(Json& j, const Service& s)
{
    j = Json::object();
    j["id"] = toStd(s.id);
    j["name"] = toStd(s.name);
    j["url"] = toStd(s.url);
    j["protocol"] = toStd(serviceProtocolName(s.protocol));
    j["needsKey"] = s.needsKey;
    if (!s.imageModelIds.isEmpty()) {
        Json models = Json::array();
        for (const QString& id : s.imageModelIds)
            models.push_back(toStd(id));
        j["imageModels"] = std::move(models);
    }
    if (s.resolvedProtocol)
        j["resolvedProtocol"] = toStd(serviceProtocolName(*s.resolvedProtocol));
    if (!s.keyPreference.isEmpty())
        j["keyPreference"] = toStd(s.keyPreference);
}

std::optional<Service> decodeService(const Json& j)
{
    try {
        requireObject(j, "Service");
        Service s;
        s.id = requireString(j, "id");
        s.name = requireString(j, "name");
        s.url = requireString(j, "url");
        const auto protocol = serviceProtocolFromName(requireString(j, "protocol"));
        // An unknown protocol name, an empty id or a name of only whitespace rejects the whole
        // record.
        if (!protocol || s.id.isEmpty() || s.name.trimmed().isEmpty())
            return std::nullopt;
        s.protocol = *protocol;
        // An absent needsKey means the service needs a key.
        s.needsKey = optionalBool(j, "needsKey").value_or(true);
        if (const auto it = j.find("imageModels"); it != j.end() && it->is_array())
            for (const auto& model : *it)
                if (model.is_string() && !model.get_ref<const std::string&>().empty())
                    s.imageModelIds << toQString(model.get<std::string>());
        if (const auto resolved = optionalString(j, "resolvedProtocol"))
            if (const auto p = serviceProtocolFromName(*resolved); p && *p != ServiceProtocol::automatic)
                s.resolvedProtocol = p;
        s.keyPreference = optionalString(j, "keyPreference").value_or(QString());
        // Only these two kinds of preference ever hold a key.
        if (!s.keyPreference.isEmpty() && s.keyPreference != QLatin1String("apiKey") &&
            !s.keyPreference.startsWith(QLatin1String("apiKey.")))
            s.keyPreference.clear();
        return s;
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

}  // namespace quorvel
