#pragma once

#include "models/ContentChunk.h"
#include "models/WebSearchState.h"

#include <QList>
#include <QString>

namespace quorvel {

// Turns the model's citation markers, such as 【3†source】, into Markdown
// links «[3](#cite-3~URL~TITLE)» that carry the cited source's address and
// title; the renderer later names such links after the source's host.
//
// A marker is what the expression 【(\d+)[^】]*】 matches (Unicode decimal
// digits, then anything up to the first closing bracket). The matcher is
// written out by hand so that unbalanced brackets cost linear time rather
// than a rescan of the rest of the text per opening bracket.
class CitationProcessor {
public:
    // Replaces every marker whose number (ASCII digits only) names one of the
    // sources, counting from 1; every other marker is kept as it is.
    static QString processCitationMarkers(const QString& text, const QList<WebSearchSource>& sources);
    // The same for each chunk's content; identifiers, types and completeness kept.
    static QList<ContentChunk> processChunksWithCitations(const QList<ContentChunk>& chunks,
                                                          const QList<WebSearchSource>& sources);

    // The address as it goes into the link: ( ) | ~ percent-encoded.
    static QString escapeUrl(const QString& url);
    // The title as it goes into the link: percent-encoded for a URL query,
    // then ( ) ~ encoded as well.
    static QString escapeTitle(const QString& title);
};

}  // namespace quorvel
