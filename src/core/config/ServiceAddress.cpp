/*
 * Parses and normalizes the base URLs of services. parse runs its own checks first and in a fixed
 * order, so each failure gets its own sentence (empty, scheme, host, port). It then hands the text
 * to QUrl in strict mode as a last check and takes the host and path from QUrl. normalized,
 * hasPath, withDefaultPath and fromHostSetting are plain string rules shared by the settings and
 * the command line. toString rebuilds the base URL, bracketing an IPv6 host and leaving out the
 * scheme's default port.
 */
#include "config/ServiceAddress.h"

#include <QUrl>

namespace quorvel {

namespace {
const QString kNoAddress = QStringLiteral("Enter the service's address, such as http://localhost:11434/v1.");
const QString kNoScheme = QStringLiteral("The address needs a scheme: http:// or https://.");
const QString kOtherScheme = QStringLiteral("The address must start with http:// or https://.");
const QString kNoHost = QStringLiteral("The address needs a host, such as localhost.");
const QString kBadPort = QStringLiteral("The port must be a number from 1 to 65535.");
const QString kInvalid = QStringLiteral("This is not a valid address.");

// The sentence is written only when the caller passed a pointer, so parse(text) alone is a plain
// validity test.
std::optional<ServiceAddress> refuse(QString* problem, const QString& sentence)
{
    if (problem)
        *problem = sentence;
    return std::nullopt;
}

int defaultPort(const QString& scheme)
{
    // Any scheme other than http gets 443; parse lets through only http and https.
    return scheme == QLatin1String("http") ? 80 : 443;
}
}  // namespace

QString ServiceAddress::normalized(const QString& text)
{
    QString out = text.trimmed();
    while (out.endsWith(QLatin1Char('/')))
        out.chop(1);
    return out;
}

std::optional<ServiceAddress> ServiceAddress::parse(const QString& input, QString* problem)
{
    const QString text = normalized(input);
    if (text.isEmpty())
        return refuse(problem, kNoAddress);
    const qsizetype schemeEnd = text.indexOf(QLatin1String("://"));
    // A schemeEnd of 0 means the text starts with "://", and -1 means there is no "://" at all;
    // both count as a missing scheme.
    if (schemeEnd <= 0)
        return refuse(problem, kNoScheme);
    const QString scheme = text.left(schemeEnd).toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return refuse(problem, kOtherScheme);

    // The authority ends at the path, a query or a fragment.
    const qsizetype authorityStart = schemeEnd + 3;
    qsizetype authorityEnd = text.size();
    for (const QChar c : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')})
        if (const qsizetype at = text.indexOf(c, authorityStart); at >= 0 && at < authorityEnd)
            authorityEnd = at;
    const QString authority = text.mid(authorityStart, authorityEnd - authorityStart);
    if (authority.contains(QLatin1Char('@')))
        return refuse(problem, kInvalid);  // a key belongs in the key field, never in an address

    QString host = authority;
    std::optional<QString> portText;
    // A bracketed IPv6 literal such as "[::1]:8080" keeps its colons inside the brackets. Only a
    // colon right after "]" starts a port, and any other text there is refused.
    if (authority.startsWith(QLatin1Char('['))) {
        const qsizetype close = authority.indexOf(QLatin1Char(']'));
        if (close < 0)
            return refuse(problem, kInvalid);
        host = authority.mid(1, close - 1);
        const QString rest = authority.mid(close + 1);
        if (rest.startsWith(QLatin1Char(':')))
            portText = rest.mid(1);
        else if (!rest.isEmpty())
            return refuse(problem, kInvalid);
    } else if (const qsizetype colon = authority.lastIndexOf(QLatin1Char(':')); colon >= 0) {
        host = authority.left(colon);
        portText = authority.mid(colon + 1);
    }
    if (host.isEmpty())
        return refuse(problem, kNoHost);
    int port = defaultPort(scheme);
    if (portText) {
        // At most five ASCII digits, so toInt cannot overflow and non-ASCII digits that isDigit
        // accepts are refused. E.g. "99999" passes this test but fails the range, and "0" gives
        // port 0, which is refused.
        bool numeric = !portText->isEmpty() && portText->size() <= 5;
        for (const QChar c : *portText)
            numeric = numeric && c.isDigit() && c.unicode() < 128;
        port = numeric ? portText->toInt() : -1;
        if (port < 1 || port > 65535)
            return refuse(problem, kBadPort);
    }

    const QUrl url(text, QUrl::StrictMode);
    // QUrl catches what the manual checks miss; a query or a fragment, where the authority scan
    // only stopped, is refused here.
    if (!url.isValid() || url.host().isEmpty() || url.hasQuery() || url.hasFragment())
        return refuse(problem, kInvalid);
    ServiceAddress address;
    address.scheme = scheme;
    address.host = url.host();
    address.port = port;
    // The path comes from QUrl with trailing slashes stripped, so a bare host gives an empty
    // basePath.
    address.basePath = url.path();
    while (address.basePath.endsWith(QLatin1Char('/')))
        address.basePath.chop(1);
    return address;
}

std::optional<QString> ServiceAddress::problem(const QString& text)
{
    QString sentence;
    if (parse(text, &sentence))
        return std::nullopt;
    return sentence;
}

bool ServiceAddress::hasPath(const QString& text)
{
    const QString base = normalized(text);
    const qsizetype schemeEnd = base.indexOf(QLatin1String("://"));
    // Without a scheme the whole text is searched, so "localhost/v1" counts as having a path.
    const qsizetype authorityStart = schemeEnd < 0 ? 0 : schemeEnd + 3;
    // Anything after the authority (a path, or a query the parser refuses)
    // counts: only a bare host and port get a path added.
    for (const QChar c : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')})
        if (base.indexOf(c, authorityStart) >= 0)
            return true;
    return false;
}

QString ServiceAddress::fromHostSetting(const QString& host, const QString& basePath)
{
    QString base = normalized(host);
    if (!base.contains(QLatin1String("://")))
        base.prepend(QStringLiteral("https://"));
    return hasPath(base) ? base : base + basePath;
}

QString ServiceAddress::withDefaultPath(const QString& text)
{
    const QString base = normalized(text);
    // Something that is not an address yet is left for the checks to refuse.
    if (base.isEmpty() || !base.contains(QLatin1String("://")) || hasPath(base))
        return base;
    return base + kDefaultBasePath;
}

QString ServiceAddress::toString() const
{
    // Only an IPv6 literal has a colon in its host, and it needs its brackets back in a URL.
    const QString shownHost = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    // Example: https on 443 shows no port, but http on 443 shows ":443".
    const QString portPart = port == defaultPort(scheme) ? QString() : QLatin1Char(':') + QString::number(port);
    return scheme + QStringLiteral("://") + shownHost + portPart + basePath;
}

QString ServiceAddress::endpoint(const QString& path) const
{
    // The path is appended as it stands, so it should begin with "/", e.g. base ".../v1" +
    // "/models".
    return toString() + path;
}

}  // namespace quorvel
