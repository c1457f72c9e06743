#pragma once

#include <QtGlobal>

#include <span>
#include <string>
#include <string_view>

namespace quorvel {

// Reads the few members wanted from a small, flat JSON object (a text or
// reasoning delta: a dozen members of strings and numbers) in one pass over
// its bytes, without building a document.
//
// It is a shortcut that must never disagree with the JSON parser: it accepts
// only objects it can read with certainty (member values that are strings,
// numbers, true, false, null or empty arrays or objects; keys without escape
// sequences; text that is valid JSON and valid UTF-8 throughout) and says no
// to anything else, valid or not, so that the caller hands it to the parser,
// which reads it or words the error.
class FlatObjectScanner {
public:
    enum class Kind : unsigned char { absent, string, integer, other };
    struct Member {
        Kind kind = Kind::absent;
        // A string member's text, UTF-8: a view into the data, or into
        // `decoded` when the text had escape sequences.
        std::string_view text;
        std::string decoded;
        qint64 integer = 0;
    };

    // Fills out[i] for the member named keys[i] (the last one wins when a key
    // repeats, as with the parser). False: not read; use the parser.
    static bool scan(std::string_view data, std::span<const std::string_view> keys, std::span<Member> out);
};

}  // namespace quorvel
