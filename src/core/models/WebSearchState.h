#pragma once

#include "models/JsonCoding.h"

#include <QList>
#include <QString>

#include <optional>

namespace quorvel {

enum class WebSearchStatus { searching, completed, failed, blocked };

QString toString(WebSearchStatus s);
std::optional<WebSearchStatus> webSearchStatusFromString(const QString& s);

// One source a web search found.
struct WebSearchSource {
    QString id;
    QString title;
    QString url;
    bool operator==(const WebSearchSource&) const = default;
};

// Progress and sources of the model's web searches for one answer.
struct WebSearchState {
    std::optional<QString> query;
    WebSearchStatus status = WebSearchStatus::searching;
    QList<WebSearchSource> sources;
    std::optional<QString> reason;
    bool operator==(const WebSearchState&) const = default;
};

void to_json(Json& j, const WebSearchSource& s);
void to_json(Json& j, const WebSearchState& s);
WebSearchSource decodeWebSearchSource(const Json& j);
WebSearchState decodeWebSearchState(const Json& j);

}  // namespace quorvel
