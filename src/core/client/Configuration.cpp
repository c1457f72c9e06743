/*
 * Builds a request address and the transfer timeout in milliseconds from a Configuration's fields.
 */
#include "client/Configuration.h"

#include <cmath>
#include <limits>

namespace quorvel {

namespace {
// Strips slashes only at the two ends and keeps inner ones: "//v1/" gives "v1", "a/b/" gives
// "a/b", and a string of only slashes gives an empty string.
QString trimSlashes(const QString& s)
{
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && s[begin] == QLatin1Char('/'))
        ++begin;
    while (end > begin && s[end - 1] == QLatin1Char('/'))
        --end;
    return s.mid(begin, end - begin);
}
}  // namespace

QUrl Configuration::components(const QString& path) const
{
    // With basePath "/v1" and path "/responses" the parts are "v1" and "responses", giving the
    // path "/v1/responses"; an empty basePath gives "/responses".
    QStringList parts;
    // The emptiness test comes before trimming: a lone "/" survives it and
    // becomes an empty part.
    for (const QString& part : {basePath, path})
        if (!part.isEmpty())
            parts << trimSlashes(part);
    QUrl url;
    url.setScheme(scheme);
    url.setHost(host);
    url.setPort(port);
    url.setPath(QLatin1Char('/') + parts.join(QLatin1Char('/')));
    if (!url.isValid() || url.host().isEmpty() || port < 0 || port > 65535)
        return QUrl(QStringLiteral("file:"));
    return url;
}

int Configuration::timeoutMilliseconds() const
{
    // Non-finite or non-positive intervals give 0. Others round up to whole milliseconds and clamp
    // to int: 0.0004 gives 1, 60.0 gives 60000.
    if (!std::isfinite(timeoutInterval) || timeoutInterval <= 0)
        return 0;
    const double ms = std::ceil(timeoutInterval * 1000.0);
    return ms >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(ms);
}

}  // namespace quorvel
