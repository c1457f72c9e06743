// quorvel-tool record: decode records and re-encode them by the writing rules,
// conversation identifiers and title states.
#include "tool/ToolCommand.h"

#include "models/Chat.h"

#include <functional>

namespace quorvel::tool {
namespace {

using Decoder = std::function<Json(const Json&)>;

// Each kind decodes the input into its record and converts that back to Json, so the output is the
// record as its encoder writes it; the table is built once, on the first call.
const std::map<QString, Decoder>& decoders()
{
    static const std::map<QString, Decoder> d = {
        {"chat", [](const Json& j) { return Json(decodeChat(j)); }},
        {"message", [](const Json& j) { return Json(decodeMessage(j)); }},
        {"attachment", [](const Json& j) { return Json(decodeAttachment(j)); }},
        {"model-type", [](const Json& j) { return Json(decodeModelType(j)); }},
        {"content-chunk-type", [](const Json& j) { return Json(decodeContentChunkType(j)); }},
        {"web-search-state", [](const Json& j) { return Json(decodeWebSearchState(j)); }},
    };
    return d;
}

int decode(const QString& kind)
{
    const QByteArray input = readStdin();
    std::string parseError;
    const auto json = parseJsonInput(input, &parseError);
    if (!json)
        return failure("The input is not JSON: " + parseError);
    try {
        // at() finds the kind here, because run calls decode only for a kind already found in the
        // table.
        const Json encoded = decoders().at(kind)(*json);
        writeJson(encoded);
        return kSuccess;
    } catch (const DecodingError& e) {
        return failure(e.what());
    }
}

int run(const QStringList& argsIn)
{
    QStringList args = argsIn;
    if (args.isEmpty())
        return usageError("record: expected chat|message|attachment|model-type|content-chunk-type|web-search-state "
                          "decode, reverse-id MS or title-state [--messages N] TITLE");
    const QString what = args.takeFirst();
    // A decoder kind must be followed by exactly one word, "decode".
    if (decoders().count(what)) {
        if (args != QStringList{"decode"})
            return usageError("record " + what + ": expected 'decode'");
        return decode(what);
    }
    if (what == QLatin1String("reverse-id")) {
        bool ok = false;
        // ok stays false unless there is exactly one argument that toLongLong accepts, so a wrong
        // count or a non-number both get the usage error.
        const qint64 ms = args.size() == 1 ? args.first().toLongLong(&ok) : 0;
        // The identifier needs 9999999999999 - MS to be a non-negative 13-digit count.
        if (!ok || ms < 0 || ms > 9999999999999LL)
            return usageError("record reverse-id: expected one time in milliseconds from 0 to 9999999999999");
        writeStdout(Chat::generateReverseId(ms).toUtf8() + "\n");
        return kSuccess;
    }
    if (what == QLatin1String("title-state")) {
        bool missing = false;
        // --messages is optional; without it the message count is 0.
        const auto count = takeOption(args, "--messages", &missing);
        if (missing)
            return usageError("record title-state: --messages needs a number");
        qint64 n = 0;
        if (count) {
            bool ok = false;
            n = count->toLongLong(&ok);
            if (!ok || n < 0)
                return usageError("record title-state: --messages takes a count of 0 or more");
        }
        // After --messages is taken out, exactly one title must remain, e.g. "--messages 3 Hello"
        // leaves just "Hello".
        if (args.size() != 1)
            return usageError("record title-state: expected one TITLE");
        writeStdout(toString(Chat::deriveTitleState(args.first(), n)).toUtf8() + "\n");
        return kSuccess;
    }
    return usageError("record: unknown record kind '" + what + "'");
}

}  // namespace

QUORVEL_TOOL_COMMAND(record, "record", "record KIND decode | record reverse-id MS | record title-state [--messages N] TITLE", run);

}  // namespace quorvel::tool
