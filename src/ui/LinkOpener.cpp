/*
 * Parses the address in strict mode and returns whether the platform's URL opener accepted it.
 */
#include "LinkOpener.h"

#include "platform/Platform.h"
#include "platform/UrlOpener.h"

#include <QUrl>

namespace quorvel {

bool LinkOpener::open(const QString& address) const
{
    return Platform::urlOpener().open(QUrl(address, QUrl::StrictMode));
}

}  // namespace quorvel
