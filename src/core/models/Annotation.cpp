/*
 * Converts annotations and their URL citations to and from Json. Encoding writes the two indices
 * only when present; decoding requires type, title and url and prefixes citation errors with the
 * key they came from, e.g. "url_citation: " followed by the inner message.
 */
#include "models/Annotation.h"

namespace quorvel {

using namespace jsoncoding;

void to_json(Json& j, const URLCitation& c)
{
    j = Json::object();
    j["title"] = toStd(c.title);
    j["url"] = toStd(c.url);
    if (c.start_index)
        j["start_index"] = *c.start_index;
    if (c.end_index)
        j["end_index"] = *c.end_index;
}

void to_json(Json& j, const Annotation& a)
{
    j = Json::object();
    j["type"] = toStd(a.type);
    // The citation goes through its own to_json overload.
    j["url_citation"] = a.url_citation;
}

URLCitation decodeURLCitation(const Json& j)
{
    requireObject(j, "URLCitation");
    URLCitation c;
    c.title = requireString(j, "title");
    c.url = requireString(j, "url");
    c.start_index = optionalInt(j, "start_index");
    c.end_index = optionalInt(j, "end_index");
    return c;
}

Annotation decodeAnnotation(const Json& j)
{
    requireObject(j, "Annotation");
    Annotation a;
    a.type = requireString(j, "type");
    try {
        // A missing url_citation key fails here as well and gets the same prefix.
        a.url_citation = decodeURLCitation(require(j, "url_citation"));
    } catch (const DecodingError& e) {
        throw DecodingError(std::string("url_citation: ") + e.what());
    }
    return a;
}

}  // namespace quorvel
