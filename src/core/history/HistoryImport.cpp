/*
 * Turns an export file into stored conversations. split finds each record's bytes, either as the
 * elements of one top-level JSON array or as the non-blank lines of the file. run then decodes
 * each piece and inserts it, all inside one database batch. A piece split marked, one that fails
 * to decode, or one whose id is already stored becomes a Skipped entry with its piece index, and
 * the import goes on; any other store error rolls the batch back and ends it.
 */
#include "history/HistoryImport.h"

#include "history/HistoryDatabase.h"
#include "history/HistoryRecord.h"

namespace quorvel {

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

qsizetype skipSpace(QByteArrayView b, qsizetype i)
{
    while (i < b.size() && isSpace(b[i]))
        ++i;
    return i;
}

// The end of the JSON value starting at i (past its last byte), or -1 when
// the input ends inside it. Only brackets and strings are followed; the
// decoder judges the rest.
qsizetype valueEnd(QByteArrayView b, qsizetype i)
{
    // Counts open brackets outside strings; a string or bracket opened at depth 0 is the whole
    // value, so closing it ends the scan.
    int depth = 0;
    bool inString = false;
    for (; i < b.size(); ++i) {
        const char c = b[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            if (!inString && depth == 0)
                return i + 1;
            continue;
        }
        switch (c) {
        case '"': inString = true; break;
        case '{':
        case '[': ++depth; break;
        case '}':
        case ']':
            if (depth == 0)
                return i;  // the enclosing list ends: a bare value before it
            if (--depth == 0)
                return i + 1;
            break;
        case ',':
            if (depth == 0)
                return i;
            break;
        default:
            if (depth == 0 && isSpace(c))
                return i;
        }
    }
    // Reaching the end at depth 0 outside a string means a bare value ran to the end of input;
    // otherwise the value was cut short.
    return depth == 0 && !inString ? i : -1;
}

}  // namespace

QList<HistoryImport::Piece> HistoryImport::split(QByteArrayView bytes)
{
    QList<Piece> pieces;
    qsizetype i = 0;
    // A UTF-8 byte order mark before the data is skipped.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        i = 3;
    i = skipSpace(bytes, i);
    if (i < bytes.size() && bytes[i] == '[') {
        ++i;
        for (;;) {
            i = skipSpace(bytes, i);
            // A list cut short after a whole record still gives its records.
            if (i >= bytes.size() || bytes[i] == ']')
                break;
            // For [{"id":"x"},{"id":"y"}] the first call, at index 1, returns 11, just past the
            // first "}".
            const qsizetype end = valueEnd(bytes, i);
            if (end < 0) {
                // The rest of the input becomes one failing piece and splitting stops, since no
                // later boundary can be found.
                pieces.append({bytes.sliced(i), QStringLiteral("the file ends inside this record")});
                break;
            }
            if (end == i) {
                // A stray "," or "]" where a record should be.
                pieces.append({bytes.sliced(i, 1), QStringLiteral("expected a record")});
                // end equals i here, so stepping over the byte is what keeps the loop from reading
                // it again forever.
                i = end + 1;
            } else {
                pieces.append({bytes.sliced(i, end - i), QString()});
                i = end;
            }
            i = skipSpace(bytes, i);
            // A missing comma between records is passed over; the next record is read anyway.
            if (i < bytes.size() && bytes[i] == ',')
                ++i;
        }
        return pieces;
    }
    // Not an array: each line, trimmed of white space at both ends, is one record, and blank lines
    // are dropped.
    while (i < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', i);
        if (end < 0)
            end = bytes.size();
        QByteArrayView line = bytes.sliced(i, end - i);
        while (!line.isEmpty() && isSpace(line.back()))
            line.chop(1);
        while (!line.isEmpty() && isSpace(line.front()))
            line = line.sliced(1);
        if (!line.isEmpty())
            pieces.append({line, QString()});
        i = end + 1;
    }
    return pieces;
}

HistoryImport::Report HistoryImport::run(HistoryDatabase& db, QByteArrayView bytes, const QDateTime& now)
{
    Report report;
    const QList<Piece> pieces = split(bytes);
    // An empty or blank file stores nothing and opens no batch.
    if (pieces.isEmpty())
        return report;
    if (auto error = db.beginBatch()) {
        report.storeError = error;
        return report;
    }
    for (qsizetype index = 0; index < pieces.size(); ++index) {
        const Piece& piece = pieces[index];
        if (!piece.error.isEmpty()) {
            report.errors.append({index, piece.error});
            continue;
        }
        Chat chat;
        try {
            chat = HistoryRecord::decode(std::string_view(piece.text.data(), std::size_t(piece.text.size())));
        } catch (const DecodingError& e) {
            // The JSON parser names its own exception class first; people need only the rest.
            QString reason = QString::fromUtf8(e.what());
            // A message of the form "[json.exception.KIND] text" is cut to "text".
            if (reason.startsWith(QLatin1String("[json.exception")))
                reason = reason.mid(reason.indexOf(QLatin1String("] ")) + 2);
            report.errors.append({index, reason});
            continue;
        }
        if (const auto error = db.insert(chat, now)) {
            // A duplicate id only skips this record; any other insert error rolls the batch back
            // and resets the count, while skips already reported stay in errors.
            if (error->kind != HistoryError::Kind::alreadyStored) {
                db.rollbackBatch();
                report.imported = 0;
                report.storeError = error;
                return report;
            }
            report.errors.append({index, error->description});
            continue;
        }
        ++report.imported;
    }
    // A failed commit likewise keeps nothing, so imported drops to 0.
    if (auto error = db.commitBatch()) {
        report.imported = 0;
        report.storeError = error;
    }
    return report;
}

Json HistoryImport::toJson(const Report& report)
{
    Json errors = Json::array();
    for (const Skipped& s : report.errors)
        errors.push_back(Json{{"index", s.index}, {"error", jsoncoding::toStd(s.error)}});
    Json j = Json::object();
    // skipped is the length of errors, so it counts split and decode failures as well as
    // duplicates.
    j["imported"] = report.imported;
    j["skipped"] = report.skipped();
    j["errors"] = std::move(errors);
    // The top-level "error" key appears only when the store failed.
    if (report.storeError)
        j["error"] = jsoncoding::toStd(report.storeError->description);
    return j;
}

}  // namespace quorvel
