/*
 * Builds favicon-service addresses and display domains from page addresses. The instance methods
 * read the base address from AppConfig on each call, and the constructor forwards AppConfig's
 * faviconHostChanged as baseAddressChanged so QML bindings recompute. The static overload takes
 * the base address as an argument. Both builders percent-encode a domain after "/ip3/" and end it
 * with ".ico".
 */
#include "websearch/Favicons.h"

#include "config/AppConfig.h"

#include <QUrl>

namespace quorvel {

namespace {
QString hostOf(const QString& url)
{
    // StrictMode makes QUrl reject malformed text instead of guessing, and an invalid or hostless
    // address yields an empty host, which the callers read as no address.
    const QUrl parsed(url, QUrl::StrictMode);
    return parsed.isValid() ? parsed.host() : QString();
}
}  // namespace

Favicons::Favicons(QObject* parent) : Favicons(AppConfig::shared(), parent) {}

Favicons::Favicons(AppConfig& config, QObject* parent) : QObject(parent), m_config(config)
{
    connect(&m_config, &AppConfig::faviconHostChanged, this, &Favicons::baseAddressChanged);
}

QString Favicons::baseAddress() const
{
    return m_config.faviconBaseAddress();
}

QString Favicons::address(const QString& url) const
{
    return address(baseAddress(), url);
}

QString Favicons::address(const QString& baseAddress, const QString& url)
{
    // One icon per site: asked for by the site's domain, as the sources
    // button asks, so "www.example.com" and "example.com" look alike.
    if (hostOf(url).isEmpty())
        return {};
    return baseAddress + QStringLiteral("/ip3/") + QString::fromUtf8(QUrl::toPercentEncoding(domain(url), "-._~")) +
           QStringLiteral(".ico");
}

QString Favicons::addressForDomain(const QString& domain) const
{
    if (domain.isEmpty())
        return {};
    return baseAddress() + QStringLiteral("/ip3/") + QString::fromUtf8(QUrl::toPercentEncoding(domain, "-._~")) +
           QStringLiteral(".ico");
}

QString Favicons::domain(const QString& url)
{
    const QString host = hostOf(url);
    if (host.isEmpty())
        return url;
    return host.startsWith(QLatin1String("www.")) ? host.mid(4) : host;
}

QStringList Favicons::uniqueDomains(const QStringList& urls, int limit)
{
    QStringList domains;
    for (const QString& url : urls) {
        // Checked before each address, so a limit of 0 or less returns an empty list; repeats
        // never count toward the limit.
        if (domains.size() >= limit)
            break;
        const QString d = domain(url);
        if (!domains.contains(d))
            domains.append(d);
    }
    return domains;
}

}  // namespace quorvel
