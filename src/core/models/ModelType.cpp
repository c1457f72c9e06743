/*
 * Converts model catalogue entries to and from JSON objects with five keys. Decoding requires
 * every key, so a missing or mistyped field throws instead of falling back to a default.
 */
#include "models/ModelType.h"

namespace quorvel {

using namespace jsoncoding;

ModelType ModelType::fromServiceId(const QString& id)
{
    // A bare service id becomes the id, display name and full name alike, with a fixed icon and no
    // multimodal flag.
    return ModelType{id, id, id, QStringLiteral("openai-icon"), false};
}

void to_json(Json& j, const ModelType& m)
{
    j = Json::object();
    j["id"] = toStd(m.id);
    j["displayName"] = toStd(m.displayName);
    j["fullName"] = toStd(m.fullName);
    j["iconName"] = toStd(m.iconName);
    j["isMultimodal"] = m.isMultimodal;
}

ModelType decodeModelType(const Json& j)
{
    requireObject(j, "ModelType");
    ModelType m;
    m.id = requireString(j, "id");
    m.displayName = requireString(j, "displayName");
    m.fullName = requireString(j, "fullName");
    m.iconName = requireString(j, "iconName");
    m.isMultimodal = requireBool(j, "isMultimodal");
    return m;
}

}  // namespace quorvel
