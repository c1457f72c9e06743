/*
 * open checks the address with isOpenable and only then calls the subclass's openExternally.
 */
#include "platform/UrlOpener.h"

#include <QDesktopServices>

namespace quorvel {

bool UrlOpener::isOpenable(const QUrl& url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    // mailto needs a non-empty path; http and https need a host, so "https:foo" is refused.
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

bool UrlOpener::open(const QUrl& url)
{
    return isOpenable(url) && openExternally(url);
}

bool DesktopUrlOpener::openExternally(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

}  // namespace quorvel
