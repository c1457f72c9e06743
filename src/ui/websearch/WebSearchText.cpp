/*
 * Turns the status strings and counts of search and fetch records into the labels, colours and
 * flags the web-search views show. Every function is static and stateless. Statuses are compared
 * with exact lowercase literals, so an unknown status falls through to the in-progress wording or
 * the neutral colour. fetchSummary folds a list of fetch maps into the box's totals.
 */
#include "websearch/WebSearchText.h"

#include "theme/Theme.h"

#include <QUrl>

#include <algorithm>

namespace quorvel {

namespace {
QString counted(int count, const QString& noun)
{
    // Adds "s" unless the count is exactly 1, so 0 gives "0 sources" and 2 gives "2 sources".
    return QString::number(count) + QLatin1Char(' ') + noun + (count == 1 ? QString() : QStringLiteral("s"));
}
}  // namespace

QString WebSearchText::sourcesFoundText(int count)
{
    return counted(count, QStringLiteral("source")) + QStringLiteral(" found");
}

QString WebSearchText::linksText(const QString& verb, int count)
{
    return verb + QLatin1Char(' ') + counted(count, QStringLiteral("link"));
}

QString WebSearchText::searchHeadline(const QString& status, const QString& query, const QString& summary,
                                      const QString& reason, int sourceCount)
{
    // The finished statuses are tested first. For any other status the summary wins over the
    // query: "searching" with query "qt" and an empty summary gives "Searching: qt".
    if (status == QLatin1String("completed"))
        return sourceCount > 0 ? sourcesFoundText(sourceCount) : QStringLiteral("Web search completed");
    if (status == QLatin1String("failed"))
        return QStringLiteral("Search failed");
    if (status == QLatin1String("blocked"))
        return reason.isEmpty() ? QStringLiteral("Search blocked") : reason;
    if (!summary.isEmpty())
        return summary;
    return query.isEmpty() ? QStringLiteral("Searching the web...") : QStringLiteral("Searching: ") + query;
}

bool WebSearchText::searchOpensSources(const QString& status, int sourceCount)
{
    // Every status except "searching", unknown ones included, counts as stopped.
    return status != QLatin1String("searching") && sourceCount > 0;
}

QStringList WebSearchText::leadingFavicons(const QStringList& urls)
{
    return urls.mid(0, kFaviconLimit);
}

int WebSearchText::faviconOverflow(int count)
{
    // With the limit of 4, six addresses give 2 and three give 0, never a negative count.
    return std::max(0, count - kFaviconLimit);
}

QVariantMap WebSearchText::fetchSummary(const QVariantList& fetches)
{
    bool isFetching = false;
    QStringList completedUrls;
    for (const QVariant& fetch : fetches) {
        const QVariantMap map = fetch.toMap();
        const QString status = map.value(QStringLiteral("status")).toString();
        // An entry that is not a map has an empty status and is skipped. A single "fetching" entry
        // makes isFetching true even when others completed. Completed addresses keep list order,
        // repeats included.
        if (status == QLatin1String("fetching"))
            isFetching = true;
        else if (status == QLatin1String("completed"))
            completedUrls << map.value(QStringLiteral("url")).toString();
    }
    return {{QStringLiteral("isFetching"), isFetching},
            {QStringLiteral("completedCount"), int(completedUrls.size())},
            {QStringLiteral("completedUrls"), completedUrls}};
}

QString WebSearchText::fetchStatusLabel(const QString& status)
{
    if (status == QLatin1String("completed"))
        return QStringLiteral("Read");
    if (status == QLatin1String("failed"))
        return QStringLiteral("Failed");
    if (status == QLatin1String("blocked"))
        return QStringLiteral("Blocked");
    return QStringLiteral("Reading...");
}

QColor WebSearchText::fetchStatusColor(const QString& status, bool isDarkMode)
{
    if (status == QLatin1String("failed"))
        return Theme::withOpacity(Theme::red(), 0.7);
    if (status == QLatin1String("blocked"))
        return Theme::withOpacity(Theme::orange(), 0.7);
    return Theme::primary(isDarkMode, 0.5);
}

bool WebSearchText::fetchIsDimmed(const QString& status)
{
    return status == QLatin1String("failed") || status == QLatin1String("blocked");
}

bool WebSearchText::opensInBrowser(const QString& url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    return parsed.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

}  // namespace quorvel
