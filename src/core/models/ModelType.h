#pragma once

#include "models/JsonCoding.h"

#include <QHash>
#include <QString>

namespace quorvel {

// One entry of the model catalogue. Entries are the same model when their ids
// are equal; the other fields are presentation.
struct ModelType {
    QString id;
    QString displayName;
    QString fullName;
    QString iconName;
    bool isMultimodal = false;

    // The identifier sent to the service as the request's model.
    const QString& modelName() const { return id; }

    bool operator==(const ModelType& other) const { return id == other.id; }

    // An entry made from the service's model list.
    static ModelType fromServiceId(const QString& id);
};

inline size_t qHash(const ModelType& m, size_t seed = 0)
{
    return qHash(m.id, seed);
}

void to_json(Json& j, const ModelType& m);
ModelType decodeModelType(const Json& j);

}  // namespace quorvel
