#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

// The words and rules of the web-search and page-fetch boxes and the links
// sheet. Statuses are the records' case names: "searching", "completed",
// "failed", "blocked" for a search; "fetching", "completed", "failed",
// "blocked" for a fetched page.
class WebSearchText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // Icons shown side by side before the rest are summed up as "+N".
    static constexpr int kFaviconLimit = 4;

    // "1 source found", "3 sources found".
    Q_INVOKABLE static QString sourcesFoundText(int count);
    // verb + " 1 link" or verb + " N links": "Reading 3 links", "Read 1 link".
    Q_INVOKABLE static QString linksText(const QString& verb, int count);

    // The search box's line for each status; an empty query, summary or
    // reason counts as absent.
    Q_INVOKABLE static QString searchHeadline(const QString& status, const QString& query, const QString& summary,
                                              const QString& reason, int sourceCount);
    // The search box opens the sources only once the search has stopped and
    // found some.
    Q_INVOKABLE static bool searchOpensSources(const QString& status, int sourceCount);

    // The first kFaviconLimit addresses, in order, repeats kept.
    Q_INVOKABLE static QStringList leadingFavicons(const QStringList& urls);
    // How many addresses the "+N" stands for (0: no "+N").
    Q_INVOKABLE static int faviconOverflow(int count);

    // The page-fetch box's derived values over [{id, url, status}]:
    // {isFetching, completedCount, completedUrls}.
    Q_INVOKABLE static QVariantMap fetchSummary(const QVariantList& fetches);

    // "Reading...", "Read", "Failed", "Blocked".
    Q_INVOKABLE static QString fetchStatusLabel(const QString& status);
    Q_INVOKABLE static QColor fetchStatusColor(const QString& status, bool isDarkMode);
    // Failed and blocked pages show their icon dimmed.
    Q_INVOKABLE static bool fetchIsDimmed(const QString& status);
    // Only web pages are handed to the browser, whatever else the platform
    // could open.
    Q_INVOKABLE static bool opensInBrowser(const QString& url);
};

}  // namespace quorvel
