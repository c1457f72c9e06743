#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace quorvel::demo {

// What a /v1/responses request gets, chosen from its body.
struct ScriptedAnswer {
    enum class Kind {
        stream,     // a 200 event stream
        httpError,  // status with a JSON error body
        errorBody,  // a 200 event stream whose whole body is an error body
    };
    enum class Ending {
        complete,  // the stream ends after its last piece
        drop,      // the connection is closed after half the pieces
        stall,     // after half the pieces nothing more is sent
    };
    Kind kind = Kind::stream;
    Ending ending = Ending::complete;
    int status = 200;
    std::string errorBody;
    // Server-sent event blocks, each written as its own piece.
    std::vector<std::string> pieces;
};

// The scripted answers of the demo service. The last user message selects
// one: plain text, #reasoning, #search, #math, #table, #code, #long N; title
// requests get a short title; "#fail KIND" injects a fault.
class DemoScenarios {
public:
    // The text of the last user message of a Responses request body.
    static std::string lastUserText(const nlohmann::json& body);
    // Title requests: a small output limit or instructions asking for a title.
    static bool isTitleRequest(const nlohmann::json& body);
    // The fault named by "#fail KIND" in the text, or empty.
    static std::string faultIn(const std::string& text);

    // authorizedBefore: whether a 401-once fault has already been answered
    // for this text (then it succeeds).
    static ScriptedAnswer answer(const nlohmann::json& body, bool failedOnceBefore);

    // Cuts a text into small deltas at word boundaries (never inside a
    // UTF-8 sequence).
    static std::vector<std::string> deltas(const std::string& text);
    static std::string openAiErrorBody(const std::string& message, const std::string& type, const std::string& code);
};

}  // namespace quorvel::demo
