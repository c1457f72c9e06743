#pragma once

#include "models/JsonCoding.h"

#include <QMetaType>
#include <QString>

#include <optional>
#include <variant>

namespace quorvel {

// The six lifecycle events: created, in progress, completed, failed,
// incomplete, queued.
struct ResponseEvent {
    QString type;
    std::optional<qint64> sequenceNumber;
    Json response;  // the response object as sent
    bool operator==(const ResponseEvent&) const = default;
};

// response.output_item.added / .done
struct OutputItemEvent {
    QString type;
    qint64 outputIndex = 0;
    std::optional<qint64> sequenceNumber;
    Json item;  // one of the known output item kinds
    QString itemType() const;
    bool operator==(const OutputItemEvent&) const = default;
};

// response.output_text.delta
struct OutputTextDeltaEvent {
    QString type;
    QString itemId;
    qint64 outputIndex = 0;
    qint64 contentIndex = 0;
    QString delta;
    qint64 sequenceNumber = 0;
    bool operator==(const OutputTextDeltaEvent&) const = default;
};

// response.output_text.done
struct OutputTextDoneEvent {
    QString type;
    QString itemId;
    qint64 outputIndex = 0;
    qint64 contentIndex = 0;
    QString text;
    qint64 sequenceNumber = 0;
    bool operator==(const OutputTextDoneEvent&) const = default;
};

// response.web_search_call.in_progress / .searching / .completed
struct WebSearchCallEvent {
    QString type;
    qint64 outputIndex = 0;
    QString itemId;
    qint64 sequenceNumber = 0;
    bool operator==(const WebSearchCallEvent&) const = default;
};

// response.output_text_annotation.added (also received with a dot in the name)
struct OutputTextAnnotationAddedEvent {
    QString type;
    QString itemId;
    qint64 outputIndex = 0;
    qint64 contentIndex = 0;
    qint64 annotationIndex = 0;
    qint64 sequenceNumber = 0;
    Json annotation;  // a free map; "type", "url" and "title" are what the app reads
    bool operator==(const OutputTextAnnotationAddedEvent&) const = default;
};

// response.reasoning.delta: the delta is a free map whose "text" is read.
struct ReasoningDeltaEvent {
    QString type;
    QString itemId;
    qint64 outputIndex = 0;
    qint64 contentIndex = 0;
    Json delta;
    qint64 sequenceNumber = 0;
    bool operator==(const ReasoningDeltaEvent&) const = default;
};

// response.reasoning.done
struct ReasoningDoneEvent {
    QString type;
    QString itemId;
    qint64 outputIndex = 0;
    qint64 contentIndex = 0;
    QString text;
    qint64 sequenceNumber = 0;
    bool operator==(const ReasoningDoneEvent&) const = default;
};

// response.reasoning_text.delta and response.reasoning_summary_text.delta:
// the reasoning of current services, a text delta. The first carries a
// content index, the second a summary index.
struct ReasoningTextDeltaEvent {
    QString type;
    QString itemId;
    qint64 outputIndex = 0;
    std::optional<qint64> contentIndex;
    std::optional<qint64> summaryIndex;
    QString delta;
    qint64 sequenceNumber = 0;
    bool operator==(const ReasoningTextDeltaEvent&) const = default;
};

// "error", flat or with the details in a nested "error" object.
struct ErrorEvent {
    QString type;
    std::optional<QString> code;
    QString message;
    std::optional<QString> param;
    std::optional<QString> errorType;  // the nested object's "type", when sent that way
    qint64 sequenceNumber = 0;
    bool operator==(const ErrorEvent&) const = default;
};

// A payload of the published schema that the app does not read: checked for
// its required members and kept as sent.
struct SchemaPayload {
    Json json;
    bool operator==(const SchemaPayload&) const = default;
};

// One decoded Responses stream event, named by its wire type.
struct ResponseStreamEvent {
    enum class Case {
        created,
        inProgress,
        completed,
        failed,
        incomplete,
        queued,
        outputItem,
        contentPart,
        outputText,
        audio,
        audioTranscript,
        codeInterpreterCall,
        error,
        fileSearchCall,
        functionCallArguments,
        refusal,
        webSearchCall,
        reasoningSummaryPart,
        reasoningSummaryText,
        imageGenerationCall,
        mcpCall,
        mcpCallArguments,
        mcpListTools,
        outputTextAnnotation,
        reasoning,
        reasoningSummary,
        reasoningText,
    };
    enum class SubCase {
        none,
        added,
        done,
        delta,
        codeDelta,
        codeDone,
        inProgress,
        interpreting,
        completed,
        searching,
        generating,
        partialImage,
        failed,
    };
    using Payload =
        std::variant<std::monostate, ResponseEvent, OutputItemEvent, OutputTextDeltaEvent, OutputTextDoneEvent,
                     WebSearchCallEvent, OutputTextAnnotationAddedEvent, ReasoningDeltaEvent, ReasoningDoneEvent,
                     ReasoningTextDeltaEvent, ErrorEvent, SchemaPayload>;

    Case eventCase = Case::created;
    SubCase subCase = SubCase::none;
    QString type;  // the wire type, e.g. "response.output_text.delta"
    Payload payload;

    template <typename T> const T* as() const { return std::get_if<T>(&payload); }
    // "outputText.delta", "created", "webSearchCall.inProgress", ...
    QString caseName() const;
    // The new reasoning text of a reasoning delta of any of its three forms
    // ("text" of the object delta of response.reasoning.delta), else nullopt.
    std::optional<QString> reasoningDeltaText() const;

    bool operator==(const ResponseStreamEvent&) const = default;
};

QString caseName(ResponseStreamEvent::Case c);
QString subCaseName(ResponseStreamEvent::SubCase s);

}  // namespace quorvel

Q_DECLARE_METATYPE(quorvel::ResponseStreamEvent)
