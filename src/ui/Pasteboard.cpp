#include "Pasteboard.h"

#include "platform/Clipboard.h"
#include "platform/Platform.h"

namespace quorvel {

void Pasteboard::copy(const QString& text) const
{
    Platform::clipboard().setText(text);
}

QString Pasteboard::text() const
{
    return Platform::clipboard().text();
}

}  // namespace quorvel
