#pragma once

#include "models/JsonCoding.h"

#include <optional>

namespace quorvel {

// How tolerant answer decoding is. The app always uses the empty set: every
// decoding is strict.
struct ParsingOptions {
    enum Flag : int { fillRequiredFieldIfKeyNotFound = 1, fillRequiredFieldIfValueNotFound = 2 };
    int rawValue = 0;

    static constexpr int relaxed = fillRequiredFieldIfKeyNotFound | fillRequiredFieldIfValueNotFound;

    bool contains(Flag flag) const { return (rawValue & flag) != 0; }
    bool operator==(const ParsingOptions&) const = default;
};

namespace parsing {

// Decodes one required member. A missing member or a null value yields
// defaultValue when the matching flag is set; every other failure throws
// DecodingError. read(value) converts a present, non-null value (throwing
// DecodingError on a wrong type).
template <typename T, typename Read>
T decodeMember(const Json& object, const char* key, ParsingOptions options, T defaultValue, Read read)
{
    const auto it = object.find(key);
    if (it == object.end()) {
        if (options.contains(ParsingOptions::fillRequiredFieldIfKeyNotFound))
            return defaultValue;
        throw DecodingError(std::string("key '") + key + "' not found");
    }
    if (it->is_null()) {
        if (options.contains(ParsingOptions::fillRequiredFieldIfValueNotFound))
            return defaultValue;
        throw DecodingError(std::string("key '") + key + "': expected a value, found null");
    }
    return read(*it);
}

}  // namespace parsing
}  // namespace quorvel
