#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace quorvel::demo {

// What a /v1/responses or /v1/chat/completions request gets, chosen from its body.
struct ScriptedAnswer {
    enum class Kind {
        stream,     // a 200 event stream
        httpError,  // status with a JSON error body
        errorBody,  // a 200 event stream whose whole body is an error body
        document,   // a 200 JSON answer, not streamed (errorBody holds it)
        page,       // a 200 HTML page (errorBody holds it)
    };
    enum class Ending {
        complete,  // the stream ends after its last piece
        drop,      // the connection is closed after half the pieces
        stall,     // after half the pieces nothing more is sent
        // (a fault cut at a chosen place comes as two pieces: what is sent
        // and what never is)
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
// requests get a short title; "#fail KIND" injects a fault:
//   401-once         401 for the first request with this text, then the answer
//   404, 429, 500, 503  that status with an error body in the service's shape
//   error-body       a 200 stream whose whole body is an error body (quota)
//   html             a 200 HTML page, as a web server that is no model service sends
//   drop, stall      the connection closes / goes silent after half the answer
//   drop-after N,    the same right after the Nth text delta (the third
//   stall-after N    when N is left out)
//   bad-event        a delta event cut off mid-JSON after three deltas
//   unknown-event    an event of a type no client knows after three deltas,
//                    and "data: [DONE]" after the end
//   error-event,     after three deltas an "error" or "response.failed"
//   response-failed  event ends the answer
//   bad-utf8         after three deltas a delta holding bytes that are not UTF-8
//   huge-event       after three deltas one delta event of 20 MB
//   deep-event       after three deltas a delta event nested 100,000 levels deep
//   deep-error-body  a 200 stream whose whole body is an error body with a
//                    member nested 100,000 levels deep
//   deep-error-400   status 400 with that error body
// Chat Completions answers the same scripts in its chunks ("#reasoning" as
// reasoning_content deltas, "#search" without the search), and a request
// with "stream": false gets the whole answer as one document. Of the faults
// it has all but the Responses-only ones: "error-event" and
// "response-failed" are an error object in place of a chunk,
// "unknown-event" a chunk with a member no client knows, and two of its own
// end the answer early with a finish reason:
//   length           half the answer, then finish_reason "length"
//   content-filter   three deltas, then finish_reason "content_filter"
class DemoScenarios {
public:
    // The text of the last user message of a Responses or Chat Completions
    // request body.
    static std::string lastUserText(const nlohmann::json& body);
    // Title requests: a small output limit or instructions (a first system
    // message) asking for a title.
    static bool isTitleRequest(const nlohmann::json& body);
    // The fault named by "#fail KIND" in the text, or empty.
    static std::string faultIn(const std::string& text);

    // authorizedBefore: whether a 401-once fault has already been answered
    // for this text (then it succeeds).
    static ScriptedAnswer answer(const nlohmann::json& body, bool failedOnceBefore);
    // The same for a Chat Completions request body.
    static ScriptedAnswer chatAnswer(const nlohmann::json& body, bool failedOnceBefore);

    // Cuts a text into small deltas at word boundaries (never inside a
    // UTF-8 sequence).
    static std::vector<std::string> deltas(const std::string& text);
    static std::string openAiErrorBody(const std::string& message, const std::string& type, const std::string& code);
};

}  // namespace quorvel::demo
