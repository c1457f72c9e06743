#pragma once

#include <QString>

#include <optional>

namespace quorvel {

// Citation markers arrive as links «[N](#cite-N~ADDRESS~TITLE)» that no
// Markdown renderer can follow; they become short links named after the
// source's host.
class CitationLinks {
public:
    static QString stripCitations(const QString& text);
    // The same links as plain Markdown links to their sources, «[N](ADDRESS)»:
    // the form text leaves the application in (copies, exports).
    static QString plainCitations(const QString& text);

    // The address with percent-encoding removed, or nothing when the encoding
    // is malformed or decodes to invalid UTF-8.
    static std::optional<QString> removingPercentEncoding(const QString& text);
    // The host of the address without a leading "www.", or the address itself.
    static QString label(const QString& address);
};

}  // namespace quorvel
