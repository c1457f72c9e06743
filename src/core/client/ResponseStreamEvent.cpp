/*
 * Gives stream events readable names and pulls out the fields a consumer reads: the type of an
 * output item, a dotted name built from an event's case and sub-case, and the new text of a
 * reasoning delta. The free functions caseName and subCaseName each map one enum value to a fixed
 * spelling, and the member caseName joins the two with a dot.
 */
#include "client/ResponseStreamEvent.h"

namespace quorvel {

QString OutputItemEvent::itemType() const
{
    const auto it = item.find("type");
    // Returns an empty string when the item has no "type" member or its value is not a string.
    return it != item.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// Every Case has its own spelling, which is the enumerator's name as written.
QString caseName(ResponseStreamEvent::Case c)
{
    using C = ResponseStreamEvent::Case;
    switch (c) {
    case C::created: return QStringLiteral("created");
    case C::inProgress: return QStringLiteral("inProgress");
    case C::completed: return QStringLiteral("completed");
    case C::failed: return QStringLiteral("failed");
    case C::incomplete: return QStringLiteral("incomplete");
    case C::queued: return QStringLiteral("queued");
    case C::outputItem: return QStringLiteral("outputItem");
    case C::contentPart: return QStringLiteral("contentPart");
    case C::outputText: return QStringLiteral("outputText");
    case C::audio: return QStringLiteral("audio");
    case C::audioTranscript: return QStringLiteral("audioTranscript");
    case C::codeInterpreterCall: return QStringLiteral("codeInterpreterCall");
    case C::error: return QStringLiteral("error");
    case C::fileSearchCall: return QStringLiteral("fileSearchCall");
    case C::functionCallArguments: return QStringLiteral("functionCallArguments");
    case C::refusal: return QStringLiteral("refusal");
    case C::webSearchCall: return QStringLiteral("webSearchCall");
    case C::reasoningSummaryPart: return QStringLiteral("reasoningSummaryPart");
    case C::reasoningSummaryText: return QStringLiteral("reasoningSummaryText");
    case C::imageGenerationCall: return QStringLiteral("imageGenerationCall");
    case C::mcpCall: return QStringLiteral("mcpCall");
    case C::mcpCallArguments: return QStringLiteral("mcpCallArguments");
    case C::mcpListTools: return QStringLiteral("mcpListTools");
    case C::outputTextAnnotation: return QStringLiteral("outputTextAnnotation");
    case C::reasoning: return QStringLiteral("reasoning");
    case C::reasoningSummary: return QStringLiteral("reasoningSummary");
    case C::reasoningText: return QStringLiteral("reasoningText");
    }
    // Reached only for a value outside the listed enumerators, for example one cast from an
    // integer.
    return {};
}

QString subCaseName(ResponseStreamEvent::SubCase s)
{
    using S = ResponseStreamEvent::SubCase;
    switch (s) {
    // An empty name here is what makes the member caseName leave out the dot.
    case S::none: return {};
    case S::added: return QStringLiteral("added");
    case S::done: return QStringLiteral("done");
    case S::delta: return QStringLiteral("delta");
    case S::codeDelta: return QStringLiteral("codeDelta");
    case S::codeDone: return QStringLiteral("codeDone");
    case S::inProgress: return QStringLiteral("inProgress");
    case S::interpreting: return QStringLiteral("interpreting");
    case S::completed: return QStringLiteral("completed");
    case S::searching: return QStringLiteral("searching");
    case S::generating: return QStringLiteral("generating");
    case S::partialImage: return QStringLiteral("partialImage");
    case S::failed: return QStringLiteral("failed");
    }
    return {};
}

QString ResponseStreamEvent::caseName() const
{
    const QString sub = subCaseName(subCase);
    // For example, outputText with delta gives "outputText.delta", and created with none gives
    // just "created".
    return sub.isEmpty() ? quorvel::caseName(eventCase) : quorvel::caseName(eventCase) + QLatin1Char('.') + sub;
}

std::optional<QString> ResponseStreamEvent::reasoningDeltaText() const
{
    // Only a delta sub-case can carry reasoning text, so done or added events give nullopt
    // whatever their payload.
    if (subCase != SubCase::delta)
        return std::nullopt;
    // The text form of a delta is returned as it is.
    if (const auto* e = as<ReasoningTextDeltaEvent>())
        return e->delta;
    if (const auto* e = as<ReasoningDeltaEvent>()) {
        const auto it = e->delta.find("text");
        if (it != e->delta.end() && it->is_string())
            return QString::fromStdString(it->get<std::string>());
        // The object form of a delta without a string "text" still gives an empty string, not
        // nullopt. The caller can then tell a reasoning delta with no text apart from an event
        // that is not a reasoning delta.
        return QString();
    }
    return std::nullopt;
}

}  // namespace quorvel
