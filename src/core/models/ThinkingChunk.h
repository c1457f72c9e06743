#pragma once

#include <QString>

namespace quorvel {

// One paragraph of reasoning text. It has no JSON form.
struct ThinkingChunk {
    QString id;
    QString content;
    bool isComplete = false;
    bool operator==(const ThinkingChunk&) const = default;
};

}  // namespace quorvel
