#pragma once

#include "models/JsonCoding.h"

#include <QString>

#include <optional>

namespace quorvel {

// A cited range of answer text, in the service's own form.
struct URLCitation {
    QString title;
    QString url;
    std::optional<qint64> start_index;
    std::optional<qint64> end_index;
    bool operator==(const URLCitation&) const = default;
};

struct Annotation {
    QString type;  // "url_citation" for citations
    URLCitation url_citation;
    bool operator==(const Annotation&) const = default;
};

void to_json(Json& j, const URLCitation& c);
void to_json(Json& j, const Annotation& a);
URLCitation decodeURLCitation(const Json& j);
Annotation decodeAnnotation(const Json& j);

}  // namespace quorvel
