#include "Pasteboard.h"

#include "content/CitationLinks.h"
#include "platform/Clipboard.h"
#include "platform/Platform.h"

namespace quorvel {

void Pasteboard::copy(const QString& text) const
{
    // Citation links are written in a form of our own for the renderer;
    // what leaves the application links to the sources themselves.
    Platform::clipboard().setText(CitationLinks::plainCitations(text));
}

QString Pasteboard::text() const
{
    return Platform::clipboard().text();
}

}  // namespace quorvel
