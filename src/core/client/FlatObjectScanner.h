#pragma once

#include <QtGlobal>

#include <span>
#include <string>
#include <string_view>

namespace quorvel {

// Reads the few members wanted from a small JSON object (a text or
// reasoning delta: a dozen members of strings and numbers) in one pass over
// its bytes, without building a document.
//
// It is a shortcut that must never disagree with the JSON parser: it accepts
// only objects it can read with certainty (member values that are strings,
// numbers, true, false, null or empty arrays or objects, and nested arrays
// and objects only when the caller allows them; keys without escape
// sequences; text that is valid JSON and valid UTF-8 throughout) and says no
// to anything else, valid or not, so that the caller hands it to the parser,
// which reads it or words the error.
class FlatObjectScanner {
public:
    enum class Kind : unsigned char { absent, string, integer, other, null, object, array };
    struct Member {
        Kind kind = Kind::absent;
        // A string member's text, UTF-8: a view into the data, or into
        // `decoded` when the text had escape sequences. An object or array
        // member's whole JSON text, a view into the data, for scanning in turn.
        std::string_view text;
        std::string decoded;
        qint64 integer = 0;
    };

    // Which members of an object to read, and where: out[i] for keys[i].
    // Where inner[i] is set, the value of keys[i] is read in the same pass
    // for inner[i]'s members when it is an object, or for those of its first
    // element when it is an array (whose first element must then be an
    // object); the member itself gets its kind, its text and, for an array,
    // its number of elements as `integer`. Inner members hold what the last
    // such value of the key had; they mean something only while the outer
    // member is of that kind.
    struct Shape {
        std::span<const std::string_view> keys;
        std::span<Member> out;
        std::span<const Shape* const> inner = {};
    };

    // Fills out[i] for the member named keys[i] (the last one wins when a key
    // repeats, as with the parser). Member values may be arrays and objects
    // with content nested up to maxDepth levels (empty ones always). False:
    // not read; use the parser.
    static bool scan(std::string_view data, std::span<const std::string_view> keys, std::span<Member> out,
                     int maxDepth = 0);
    static bool scan(std::string_view data, const Shape& shape, int maxDepth);
};

}  // namespace quorvel
