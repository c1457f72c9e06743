#pragma once

#include "support/Fixtures.h"

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <string>

namespace quorvel::test {

// A recorded stream kept as one JSON event per line, framed the way the
// service frames it: "event: TYPE\ndata: JSON\n\n" (or without the event
// line, the way some services send it).
inline QByteArray frameJsonLines(const QByteArray& lines, bool withEventLine)
{
    QByteArray out;
    for (const QByteArray& line : lines.split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        if (withEventLine) {
            const auto j = nlohmann::json::parse(line.begin(), line.end());
            out += "event: " + QByteArray::fromStdString(j["type"].get<std::string>()) + "\n";
        }
        out += "data: " + line + "\n\n";
    }
    return out;
}

}  // namespace quorvel::test
