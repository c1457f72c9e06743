/*
 * Keeps a request's header fields as an ordered list of name and value pairs whose names match
 * without regard to case; setHeader replaces a field in place or appends one, while header and
 * hasHeader scan the same list from the front.
 */
#include "client/BuiltRequest.h"

namespace quorvel {

namespace {
bool isSafe(QByteArrayView bytes)
{
    for (const char c : bytes)
        if (c == '\r' || c == '\n' || c == '\0')
            return false;
    return true;
}

bool sameName(QByteArrayView a, QByteArrayView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}
}  // namespace

void BuiltRequest::setHeader(const QByteArray& name, const QByteArray& value)
{
    // An empty name, a name with a colon, or a CR, LF or NUL in either part makes the call do
    // nothing, so any field already set under that name stays as it was.
    if (name.isEmpty() || name.contains(':') || !isSafe(name) || !isSafe(value))
        return;
    for (auto& [n, v] : headers) {
        if (sameName(n, name)) {
            // The stored name takes the new spelling: setting "content-type" after "Content-Type"
            // keeps the field's position but sends the lower-case name.
            n = name;
            v = value;
            return;
        }
    }
    headers.append({name, value});
}

QByteArray BuiltRequest::header(QByteArrayView name) const
{
    for (const auto& [n, v] : headers)
        if (sameName(n, name))
            return v;
    return {};
}

bool BuiltRequest::hasHeader(QByteArrayView name) const
{
    for (const auto& [n, v] : headers)
        if (sameName(n, name))
            return true;
    return false;
}

}  // namespace quorvel
