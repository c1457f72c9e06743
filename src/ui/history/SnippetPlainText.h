#pragma once

#include "history/HistorySearchHit.h"

namespace quorvel {

// A search snippet as a reader sees the message: the Markdown marks of its
// piece of source (emphasis, code ticks, heading and quote marks, link
// targets, table rules) taken out, its marked words moved with the text.
// The snippet is one line cut anywhere in the source, so only marks that can
// be told from the line alone are taken out; a lone "*" between spaces and a
// "_" inside a word stay.
class SnippetPlainText {
public:
    static HistorySearchHit of(const HistorySearchHit& hit);
};

}  // namespace quorvel
