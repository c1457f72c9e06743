// quorvel-tool events: a Responses stream body through the event interpreter.
#include "tool/ToolCommand.h"

#include "client/ModelResponseEventsStreamInterpreter.h"

namespace quorvel::tool {
namespace {

using OJson = nlohmann::ordered_json;

// Builds one ordered JSON line per event: "type" and "case" always come first, then the fields of
// the first payload kind that matches in this chain. A payload that matches none of them leaves
// only those two keys.
OJson describeEvent(const ResponseStreamEvent& e)
{
    OJson line;
    line["type"] = e.type.toStdString();
    line["case"] = e.caseName().toStdString();
    if (const auto* d = e.as<OutputTextDeltaEvent>()) {
        line["delta"] = d->delta.toStdString();
    } else if (const auto* d = e.as<OutputTextDoneEvent>()) {
        line["text"] = d->text.toStdString();
    } else if (const auto* r = e.as<ReasoningDeltaEvent>()) {
        line["delta"] = r->delta;
    } else if (const auto* r = e.as<ReasoningDoneEvent>()) {
        line["text"] = r->text.toStdString();
    } else if (const auto* r = e.as<ReasoningTextDeltaEvent>()) {
        line["delta"] = r->delta.toStdString();
    } else if (const auto* a = e.as<OutputTextAnnotationAddedEvent>()) {
        line["annotation"] = a->annotation;
    } else if (const auto* err = e.as<ErrorEvent>()) {
        line["message"] = err->message.toStdString();
        // The "code" key is always written, as null when the error carries no code, so every error
        // line has the same shape.
        line["code"] = err->code ? OJson(err->code->toStdString()) : OJson(nullptr);
    } else if (const auto* s = e.as<SchemaPayload>()) {
        // A schema payload keeps its raw JSON, and only its "delta" and "text" members are copied,
        // each only when present.
        for (const char* key : {"delta", "text"})
            if (s->json.contains(key))
                line[key] = s->json[key];
    }
    return line;
}

// Only errorResponse and parsing get their own names; every other kind is reported as "decoding".
const char* errorKind(const ClientError& error)
{
    switch (error.kind()) {
    case ClientError::Kind::errorResponse: return "errorResponse";
    case ClientError::Kind::parsing: return "parsing";
    default: return "decoding";
    }
}

int run(const QStringList& argsIn)
{
    QStringList args = argsIn;
    bool missing = false;
    const auto chunks = takeOption(args, "--chunks", &missing);
    std::vector<int> sizes;
    // This rejects both a --chunks given without a value and a value that parseChunkSizes cannot
    // read.
    if (missing || (chunks && !parseChunkSizes(*chunks, sizes)))
        return usageError("events: --chunks takes piece sizes such as 1,7,16384");
    if (!args.isEmpty())
        return usageError("events: unexpected argument '" + args.first() + "'");

    // All three callbacks share this flag. The first error writes the only error line, and after
    // it no event, skip or further error is written.
    bool failed = false;
    ModelResponseEventsStreamInterpreter interpreter;
    interpreter.onEventDispatched = [&failed](ResponseStreamEvent&& e) {
        if (!failed)
            writeJsonLine(describeEvent(e));
    };
    interpreter.onEventSkipped = [&failed](const QString& type) {
        if (!failed)
            writeJsonLine({{"type", type.toStdString()}, {"skipped", true}});
    };
    interpreter.onError = [&failed](ClientError&& error) {
        if (failed)
            return;
        failed = true;
        writeJsonLine({{"error", error.description().toStdString()}, {"errorKind", errorKind(error)}});
    };
    // The input is fed to the interpreter in pieces whose sizes come from --chunks, and feeding
    // stops at the first failure.
    for (const QByteArray& piece : cutIntoPieces(readStdin(), sizes)) {
        if (failed)
            break;
        interpreter.processData(piece);
    }
    // finish still runs after a failure; the guard in each callback keeps anything it reports then
    // from reaching stdout.
    interpreter.finish();
    return failed ? kFailure : kSuccess;
}

}  // namespace

QUORVEL_TOOL_COMMAND(events, "events", "events [--chunks A,B,...] < RESPONSES-STREAM", run);

}  // namespace quorvel::tool
