/*
 * Builds the scripted answers of the demo service in two wire formats: answer() writes a
 * Responses-style event stream through EventWriter and chatAnswer() writes Chat Completions chunks
 * through ChunkWriter. Both read the last user text from the request body. They answer title
 * requests first, then return an HTTP-level failure when "#fail KIND" names one, and otherwise
 * pick the answer text from tags such as #math or #search. Stream faults are added as hand-written
 * pieces, by cutting the stream short, or by marking how the connection ends. Each writer needs
 * begin() first, then its items, then end(), because sequence numbers and token counts build up in
 * that order.
 */
#include "demo/DemoScenarios.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <optional>
#include <random>
#include <set>
#include <sstream>

namespace quorvel::demo {

using nlohmann::json;

namespace {

std::string randomHex(std::size_t n)
{
    static std::atomic<unsigned> counter{0};
    // Each call seeds a fresh generator from the steady clock plus an atomic counter, so two calls
    // in the same clock tick still get different seeds, even from different threads.
    std::mt19937_64 rng(std::chrono::steady_clock::now().time_since_epoch().count() + counter++);
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < n; ++i)
        s += digits[rng() % 16];
    return s;
}

// Writes the events of one response in the service's framing:
// "event: TYPE\ndata: JSON\n\n", numbered by sequence_number.
class EventWriter {
public:
    // Response ids carry 48 hex digits and item ids 40; the id and the creation time are fixed per
    // writer, so every event of one response repeats them.
    explicit EventWriter(std::string model) : m_model(std::move(model)), m_id("resp_" + randomHex(48)) {}

    std::vector<std::string> pieces;

    // Each emitted event takes the next sequence number, starting at 0. Pieces pushed straight
    // into `pieces` skip this numbering, which is why the hand-written fault events carry a fixed
    // 999.
    void emit(json payload)
    {
        payload["sequence_number"] = m_sequence++;
        // The type is copied out before dump() so it can also be written on the "event:" line that
        // precedes the data line.
        const std::string type = payload["type"];
        pieces.push_back("event: " + type + "\ndata: " + payload.dump() + "\n\n");
    }

    // The output list and the usage are filled in only for "completed". The created, in_progress
    // and failed snapshots therefore show an empty output and null usage, even when items were
    // already streamed.
    json response(const std::string& status) const
    {
        json r = {{"id", m_id},
                  {"object", "response"},
                  {"created_at", m_createdAt},
                  {"status", status},
                  {"background", false},
                  {"error", nullptr},
                  {"incomplete_details", nullptr},
                  {"instructions", nullptr},
                  {"max_output_tokens", nullptr},
                  {"model", m_model},
                  {"output", status == "completed" ? m_output : json::array()},
                  {"parallel_tool_calls", true},
                  {"previous_response_id", nullptr},
                  {"reasoning", {{"effort", nullptr}, {"summary", nullptr}}},
                  {"service_tier", "default"},
                  {"store", false},
                  {"temperature", 1.0},
                  {"text", {{"format", {{"type", "text"}}}, {"verbosity", "medium"}}},
                  {"tool_choice", "auto"},
                  {"tools", json::array()},
                  {"top_p", 1.0},
                  {"truncation", "disabled"},
                  {"usage", nullptr},
                  {"user", nullptr},
                  {"metadata", json::object()}};
        // Input tokens are a fixed 42. Output tokens count text deltas sent through message(), and
        // reasoning tokens count summary deltas, one per delta.
        if (status == "completed")
            r["usage"] = {{"input_tokens", 42},
                          {"input_tokens_details", {{"cached_tokens", 0}}},
                          {"output_tokens", m_outputTokens},
                          {"output_tokens_details", {{"reasoning_tokens", m_reasoningTokens}}},
                          {"total_tokens", 42 + m_outputTokens}};
        return r;
    }

    // Must come before any item: it emits the created and in_progress events, which take sequence
    // numbers 0 and 1.
    void begin()
    {
        emit({{"type", "response.created"}, {"response", response("in_progress")}});
        emit({{"type", "response.in_progress"}, {"response", response("in_progress")}});
    }

    void end() { emit({{"type", "response.completed"}, {"response", response("completed")}}); }

    void reasoning(const std::vector<std::string>& paragraphs)
    {
        // Output indexes are handed out in call order, so a reasoning item written before the
        // message gets index 0 and the message gets index 1.
        const int index = m_outputIndex++;
        const std::string id = "rs_" + randomHex(40);
        emit({{"type", "response.output_item.added"},
              {"output_index", index},
              {"item", {{"id", id}, {"type", "reasoning"}, {"summary", json::array()}}}});
        json summary = json::array();
        // Each paragraph becomes one summary part, announced empty, filled by word deltas, then
        // closed twice: once with the whole text and once with the whole part. The finished parts
        // are gathered for the item's final summary.
        for (std::size_t s = 0; s < paragraphs.size(); ++s) {
            emit({{"type", "response.reasoning_summary_part.added"},
                  {"item_id", id},
                  {"output_index", index},
                  {"part", {{"type", "summary_text"}, {"text", ""}}},
                  {"summary_index", s}});
            for (const auto& d : DemoScenarios::deltas(paragraphs[s])) {
                emit({{"type", "response.reasoning_summary_text.delta"},
                      {"item_id", id},
                      {"output_index", index},
                      {"summary_index", s},
                      {"delta", d}});
                ++m_reasoningTokens;
            }
            emit({{"type", "response.reasoning_summary_text.done"},
                  {"item_id", id},
                  {"output_index", index},
                  {"summary_index", s},
                  {"text", paragraphs[s]}});
            const json part = {{"type", "summary_text"}, {"text", paragraphs[s]}};
            emit({{"type", "response.reasoning_summary_part.done"},
                  {"item_id", id},
                  {"output_index", index},
                  {"part", part},
                  {"summary_index", s}});
            summary.push_back(part);
        }
        const json item = {{"id", id}, {"type", "reasoning"}, {"summary", summary}};
        emit({{"type", "response.output_item.done"}, {"output_index", index}, {"item", item}});
        m_output.push_back(item);
    }

    void webSearch(const std::string& query, const std::vector<std::string>& urls)
    {
        // The search item passes through in_progress, searching and completed with nothing in
        // between. Its sources appear only in the final item's action, not in any earlier event.
        const int index = m_outputIndex++;
        const std::string id = "ws_" + randomHex(40);
        emit({{"type", "response.output_item.added"},
              {"output_index", index},
              {"item", {{"id", id}, {"type", "web_search_call"}, {"status", "in_progress"}}}});
        emit({{"type", "response.web_search_call.in_progress"}, {"output_index", index}, {"item_id", id}});
        emit({{"type", "response.web_search_call.searching"}, {"output_index", index}, {"item_id", id}});
        emit({{"type", "response.web_search_call.completed"}, {"output_index", index}, {"item_id", id}});
        json sources = json::array();
        for (const auto& u : urls)
            sources.push_back({{"type", "url"}, {"url", u}});
        const json item = {{"id", id},
                           {"type", "web_search_call"},
                           {"status", "completed"},
                           {"action", {{"type", "search"}, {"query", query}, {"sources", sources}}}};
        emit({{"type", "response.output_item.done"}, {"output_index", index}, {"item", item}});
        m_output.push_back(item);
    }

    // A citation is tied to a byte offset in the answer text, while its annotation carries
    // character indexes. message() compares afterByte with the running byte count of the deltas
    // sent so far.
    struct Citation {
        std::size_t afterByte;  // the annotation follows the delta that reaches this byte
        json annotation;
    };

    // The answer message; extraPieceAt inserts a raw piece after that many deltas.
    void message(const std::string& text, const std::vector<Citation>& citations = {},
                 const std::string& extraPiece = {}, std::size_t extraPieceAt = 0)
    {
        // Items follow one fixed order: item added, content part added, text deltas with
        // annotations and any raw piece placed between them, text done, part done, item done. The
        // finished item then joins the output that end() reports.
        const int index = m_outputIndex++;
        const std::string id = "msg_" + randomHex(40);
        emit({{"type", "response.output_item.added"},
              {"output_index", index},
              {"item",
               {{"id", id},
                {"type", "message"},
                {"status", "in_progress"},
                {"content", json::array()},
                {"role", "assistant"}}}});
        emit({{"type", "response.content_part.added"},
              {"item_id", id},
              {"output_index", index},
              {"content_index", 0},
              {"part",
               {{"type", "output_text"}, {"annotations", json::array()}, {"logprobs", json::array()}, {"text", ""}}}});
        // sent is the running byte count of emitted deltas, nextCitation the next annotation to
        // emit and count the number of deltas so far. The raw extra piece is placed by count.
        std::size_t sent = 0;
        std::size_t nextCitation = 0;
        std::size_t count = 0;
        json annotations = json::array();
        for (const auto& d : DemoScenarios::deltas(text)) {
            emit({{"type", "response.output_text.delta"},
                  {"item_id", id},
                  {"output_index", index},
                  {"content_index", 0},
                  {"delta", d},
                  {"logprobs", json::array()}});
            ++m_outputTokens;
            sent += d.size();
            // The raw piece goes in once the delta count equals extraPieceAt. With extraPieceAt 3
            // it follows the third delta, and it never appears if the text has fewer deltas than
            // that.
            if (!extraPiece.empty() && ++count == extraPieceAt)
                pieces.push_back(extraPiece);
            // More than one citation may fall due after the same delta. Citations must be sorted
            // by afterByte, because the loop stops at the first one not yet reached.
            while (nextCitation < citations.size() && citations[nextCitation].afterByte <= sent) {
                // The service spells this one event type with a dot.
                emit({{"type", "response.output_text.annotation.added"},
                      {"item_id", id},
                      {"output_index", index},
                      {"content_index", 0},
                      {"annotation_index", nextCitation},
                      {"annotation", citations[nextCitation].annotation}});
                // The annotations emitted during streaming are collected again, so the finished
                // part and item list them in the same order with the same indexes.
                annotations.push_back(citations[nextCitation].annotation);
                ++nextCitation;
            }
        }
        emit({{"type", "response.output_text.done"},
              {"item_id", id},
              {"output_index", index},
              {"content_index", 0},
              {"text", text},
              {"logprobs", json::array()}});
        const json part = {
            {"type", "output_text"}, {"annotations", annotations}, {"logprobs", json::array()}, {"text", text}};
        emit({{"type", "response.content_part.done"},
              {"item_id", id},
              {"output_index", index},
              {"content_index", 0},
              {"part", part}});
        const json item = {{"id", id},
                           {"type", "message"},
                           {"status", "completed"},
                           {"content", json::array({part})},
                           {"role", "assistant"}};
        emit({{"type", "response.output_item.done"}, {"output_index", index}, {"item", item}});
        m_output.push_back(item);
    }

private:
    std::string m_model;
    std::string m_id;
    // Creation time in whole seconds since the epoch, taken when the writer is built.
    long long m_createdAt =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    int m_sequence = 0;
    int m_outputIndex = 0;
    int m_outputTokens = 0;
    int m_reasoningTokens = 0;
    json m_output = json::array();
};

// Writes the chunks of one Chat Completions answer the way the services of
// that protocol frame them: "data: JSON\n\n" each, a first chunk with the
// role only, reasoning and text deltas, a chunk with the finish reason, the
// usage chunk with no choices, and "data: [DONE]".
class ChunkWriter {
public:
    using ordered = nlohmann::ordered_json;

    // Every chunk of one answer repeats this id, created time and model, as the chunk() helper
    // copies them in.
    explicit ChunkWriter(std::string model) : m_model(std::move(model)), m_id("chatcmpl-" + randomHex(29)) {}

    std::vector<std::string> pieces;

    // The opening chunk carries the role and an empty content, with no finish reason. Because role
    // is written first, isChatTextDelta does not take this chunk for a text delta.
    void begin() { delta(ordered{{"role", "assistant"}, {"content", ""}}); }

    void reasoning(const std::string& text)
    {
        for (const auto& d : DemoScenarios::deltas(text)) {
            delta(ordered{{"reasoning_content", d}});
            ++m_reasoningTokens;
        }
    }

    // At most `limit` text deltas; extraPiece (a raw piece) after `extraAt` of them.
    void text(const std::string& text, const std::string& extraPiece = {}, std::size_t extraAt = 0,
              std::size_t limit = std::size_t(-1))
    {
        // limit stops the loop before the (limit+1)th delta is written, so exactly limit deltas go
        // out. The default, the largest size_t, lets every delta through.
        std::size_t count = 0;
        for (const auto& d : DemoScenarios::deltas(text)) {
            if (count == limit)
                break;
            delta(ordered{{"content", d}});
            ++m_outputTokens;
            // count counts written deltas only, so with extraAt 3 the raw piece follows the third
            // content chunk. No piece is added when extraPiece is empty.
            if (++count == extraAt && !extraPiece.empty())
                pieces.push_back(extraPiece);
        }
    }

    // The closing sequence is an empty delta carrying the finish reason, then a usage chunk whose
    // choices array is empty, then the [DONE] marker. Skipping end() leaves out all three.
    void end(const std::string& finishReason)
    {
        delta(ordered::object(), finishReason);
        ordered usage = chunk(ordered::array());
        usage["usage"] = this->usage();
        pieces.push_back("data: " + usage.dump() + "\n\n");
        pieces.push_back("data: [DONE]\n\n");
    }

    // A chunk whose content member is written as given (raw JSON, or not JSON).
    std::string rawContentChunk(const std::string& rawContent) const
    {
        // The chunk is joined by hand so that rawContent lands in the output as given. The model
        // alone goes through json dump() so it is quoted and escaped; the id is written in
        // unescaped.
        return "data: {\"id\":\"" + m_id +
               "\",\"object\":\"chat.completion.chunk\",\"created\":" + std::to_string(m_created) +
               ",\"model\":" + json(m_model).dump() +
               ",\"choices\":[{\"index\":0,\"delta\":{\"content\":" + rawContent + "},\"finish_reason\":null}]}\n\n";
    }

    // Builds a normal chunk but returns it instead of appending it, so a caller can place it as a
    // raw extra piece.
    std::string chunkPiece(const ordered& delta) const
    {
        ordered choice;
        choice["index"] = 0;
        choice["delta"] = delta;
        choice["logprobs"] = nullptr;
        choice["finish_reason"] = nullptr;
        return "data: " + chunk(ordered::array({choice})).dump() + "\n\n";
    }

    // The whole answer as one document, as a request that is not streamed gets it.
    std::string document(const std::string& text, const std::string& reasoning) const
    {
        // The reasoning member is added only when reasoning text is present. A title document,
        // which passes empty reasoning, carries just role and content.
        ordered message;
        message["role"] = "assistant";
        message["content"] = text;
        if (!reasoning.empty())
            message["reasoning_content"] = reasoning;
        ordered choice;
        choice["index"] = 0;
        choice["message"] = message;
        choice["logprobs"] = nullptr;
        choice["finish_reason"] = "stop";
        ordered doc = chunk(ordered::array({choice}));
        doc["object"] = "chat.completion";
        // Completion tokens are counted as deltas of the answer plus deltas of the reasoning, the
        // same way the streamed path counts them. The prompt is a fixed 42.
        const auto words = [](const std::string& t) { return int(DemoScenarios::deltas(t).size()); };
        doc["usage"] = {{"prompt_tokens", 42},
                        {"completion_tokens", words(text) + words(reasoning)},
                        {"total_tokens", 42 + words(text) + words(reasoning)}};
        return doc.dump();
    }

private:
    // ordered_json keeps keys in insertion order, so chunks serialise as id, object, created,
    // model, system_fingerprint, choices. isChatTextDelta depends on the delta's keys keeping
    // their written order.
    ordered chunk(ordered choices) const
    {
        ordered c;
        c["id"] = m_id;
        c["object"] = "chat.completion.chunk";
        c["created"] = m_created;
        c["model"] = m_model;
        c["system_fingerprint"] = "fp_demo";
        c["choices"] = std::move(choices);
        return c;
    }

    void delta(const ordered& delta, const std::string& finishReason = {})
    {
        ordered choice;
        choice["index"] = 0;
        choice["delta"] = delta;
        choice["logprobs"] = nullptr;
        // An empty finishReason becomes JSON null, which marks every chunk except the one written
        // by end().
        choice["finish_reason"] = finishReason.empty() ? ordered(nullptr) : ordered(finishReason);
        pieces.push_back("data: " + chunk(ordered::array({choice})).dump() + "\n\n");
    }

    ordered usage() const
    {
        return ordered{{"prompt_tokens", 42},
                       {"completion_tokens", m_outputTokens + m_reasoningTokens},
                       {"total_tokens", 42 + m_outputTokens + m_reasoningTokens},
                       {"completion_tokens_details", {{"reasoning_tokens", m_reasoningTokens}}}};
    }

    std::string m_model;
    std::string m_id;
    long long m_created =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    int m_outputTokens = 0;
    int m_reasoningTokens = 0;
};

const char* kPlainAnswer =
    "Hello! This is the **Quorvel demo service** answering you.\n\n"
    "It streams its answer in many small pieces, just as a real model service does, so you can watch the "
    "text arrive. Here are a few things you can try:\n\n"
    "- Write `#reasoning` to see the model think first.\n"
    "- Write `#search` for a web search with cited sources.\n"
    "- Write `#math`, `#table` or `#code` for formulas, a table or a code block.\n\n"
    "Everything runs locally, so no internet connection is needed.";

const char* kMathAnswer = "Euler's identity links five constants: \\(e^{i\\pi} + 1 = 0\\).\n\n"
                          "The Gaussian integral is a classic result:\n\n"
                          "\\[\n\\int_{-\\infty}^{\\infty} e^{-x^2}\\,dx = \\sqrt{\\pi}\n\\]\n\n"
                          "And the roots of \\(ax^2 + bx + c = 0\\) are\n\n"
                          "\\[x = \\frac{-b \\pm \\sqrt{b^2 - 4ac}}{2a}\\]\n\n"
                          "for any \\(a \\neq 0\\).";

const char* kTableAnswer = "Here is a comparison of a few planets:\n\n"
                           "| Planet | Diameter (km) | Moons | Ringed |\n"
                           "|:-------|--------------:|:-----:|--------|\n"
                           "| Mercury | 4,879 | 0 | no |\n"
                           "| Earth | 12,742 | 1 | no |\n"
                           "| Jupiter | 139,820 | 95 | yes |\n"
                           "| Saturn | 116,460 | 146 | yes |\n\n"
                           "Jupiter is the largest; Saturn has the most moons.";

const char* kCodeAnswer = "Here is a small function that reverses a string in Python:\n\n"
                          "```python\n"
                          "def reverse(text: str) -> str:\n"
                          "    \"\"\"Return the text backwards.\"\"\"\n"
                          "    return text[::-1]\n\n"
                          "print(reverse(\"Quorvel\"))  # levrouQ\n"
                          "```\n\n"
                          "Slicing with a step of `-1` walks the string from its end to its start.";

// A plain string content is returned as is. In an array, only object parts typed "input_text" or
// "text" with a string text count, and they are joined with newlines. Any other shape yields an
// empty string.
std::string contentText(const json& content)
{
    if (content.is_string())
        return content.get<std::string>();
    std::string text;
    if (content.is_array())
        for (const auto& part : content)
            if (part.is_object() && (part.value("type", "") == "input_text" || part.value("type", "") == "text") &&
                part.contains("text") && part["text"].is_string())
                text += (text.empty() ? "" : "\n") + part["text"].get<std::string>();
    return text;
}

std::string longAnswer(std::size_t kilobytes)
{
    // The size is kept between 1 and 4096 kilobytes. A request for 0 gives 1 KB, and any request
    // above 4096 gives 4 MB.
    kilobytes = std::clamp<std::size_t>(kilobytes, 1, 4096);
    const std::string paragraph =
        "This paragraph is part of a long demo answer. It exists to show how the app copes with a lot of "
        "streamed text: the answer is cut into blocks while it arrives, and only the newest block is drawn "
        "again on each refresh.";
    std::string text;
    int n = 1;
    // Paragraphs are added until the text reaches the target size, so it can run past it by up to
    // one paragraph. A heading opens paragraphs 1, 6, 11 and so on: n=6 gives "## Section 2".
    while (text.size() < kilobytes * 1024) {
        if (n % 5 == 1)
            text += "## Section " + std::to_string(n / 5 + 1) + "\n\n";
        text += std::to_string(n++) + ". " + paragraph + "\n\n";
    }
    return text;
}

// The sizes of the oversized faults.
constexpr std::size_t kHugeDeltaBytes = 20 * 1024 * 1024;
// Depth of the nested arrays in deepArray(): 100000 opening brackets followed by 100000 closing
// ones, 200000 bytes in all.
constexpr std::size_t kDeepLevels = 100000;

// The count after "#fail KIND", as in "#fail drop-after 5", or fallback.
std::size_t faultCount(const std::string& text, std::size_t fallback)
{
    const auto at = text.find("#fail");
    if (at == std::string::npos)
        return fallback;
    // Five characters are skipped for "#fail". With "#fail drop-after 5" the stream reads kind
    // "drop-after" and count 5. A missing or non-numeric count fails the read and gives the
    // fallback.
    std::istringstream in(text.substr(at + 5));
    std::string kind;
    std::size_t count = 0;
    return in >> kind >> count ? count : fallback;
}

bool isResponsesTextDelta(const std::string& piece)
{
    // rfind from position 0 matches only when the piece begins with the text-delta event line, so
    // annotation and other events are not counted.
    return piece.rfind("event: response.output_text.delta\n", 0) == 0;
}

bool isChatTextDelta(const std::string& piece)
{
    // Matches chunks whose delta begins with content. Reasoning chunks and the opening role chunk
    // do not match, because their delta's first key is reasoning_content or role.
    return piece.find("\"delta\":{\"content\":") != std::string::npos;
}

// The pieces as two: everything up to and including the nth text delta, and
// the rest. An answer that drops or stalls after half its pieces then stops
// right after that delta.
std::vector<std::string> cutAfterDelta(const std::vector<std::string>& pieces, std::size_t n,
                                       bool (*isDelta)(const std::string&) = isResponsesTextDelta)
{
    // Example with pieces [created, in_progress, added, part, d1, d2, d3, …] and n = 2: d1 sets
    // cut 5, d2 sets cut 6, and d3 stops the loop. The first string then ends with d2. When n
    // exceeds the number of deltas, the cut falls right after the last one.
    std::size_t cut = 0;
    std::size_t seen = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (!isDelta(pieces[i]))
            continue;
        if (seen == n)
            break;
        ++seen;
        cut = i + 1;
    }
    // n = 0 stops at the first delta before cut moves. The scan then advances cut to that delta's
    // index, so the first part holds every piece before it.
    if (cut == 0)  // no delta before the cut: stop before the first one
        while (cut < pieces.size() && !isDelta(pieces[cut]))
            ++cut;
    // The result always has exactly two strings. The second is empty when the cut lands past the
    // last piece.
    std::vector<std::string> two(2);
    for (std::size_t i = 0; i < pieces.size(); ++i)
        two[i < cut ? 0 : 1] += pieces[i];
    return two;
}

// A text delta event written by hand: its delta member is raw JSON (or not JSON).
std::string rawDeltaEvent(const std::string& rawDelta)
{
    // The delta member is spliced in unchanged, so the data line can hold invalid UTF-8, deep
    // nesting or a huge string.
    return "event: response.output_text.delta\ndata: {\"type\":\"response.output_text.delta\",\"item_id\":"
           "\"msg_demo\",\"output_index\":0,\"content_index\":0,\"delta\":" +
           rawDelta + ",\"logprobs\":[],\"sequence_number\":999}\n\n";
}

std::string deepArray()
{
    return std::string(kDeepLevels, '[') + std::string(kDeepLevels, ']');
}

std::string titleFor(const std::string& text)
{
    std::istringstream in(text);
    std::string word;
    std::vector<std::string> words;
    // The size check runs after the next word is read, so reading ends once four title words are
    // kept. Words that start with '#' are tags and never count.
    while (in >> word && words.size() < 4) {
        if (word[0] == '#')
            continue;
        std::string clean;
        for (char c : word)
            if (std::isalnum(static_cast<unsigned char>(c)) || (static_cast<unsigned char>(c) & 0x80))
                clean += c;
        std::string lower = clean;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        static const std::set<std::string> fillers = {"a",   "an",  "the", "about", "me", "of",   "to",     "for",
                                                      "and", "in",  "on",  "with",  "is", "what", "please", "tell",
                                                      "can", "you", "how", "do",    "i",  "my",   "hello",  "hi"};
        // Fillers are matched against the lowercased word. Example: "Tell me about the history of
        // Rome please" keeps "history" and "Rome" and gives "History Rome".
        if (clean.empty() || fillers.count(lower))
            continue;
        if (std::islower(static_cast<unsigned char>(clean[0])))
            clean[0] = char(std::toupper(static_cast<unsigned char>(clean[0])));
        words.push_back(clean);
    }
    // One kept word or none falls back to the fixed title.
    if (words.size() < 2)
        return "Demo Conversation";
    std::string title;
    for (const auto& w : words)
        title += (title.empty() ? "" : " ") + w;
    return title;
}

// The faults that are answered before any answer begins, the same in both
// protocols: a status with an error body, or a whole body that is one.
std::optional<ScriptedAnswer> httpFault(const std::string& fault, const std::string& model, bool failedOnceBefore)
{
    ScriptedAnswer failure;
    // Fails with 401 only when failedOnceBefore is false. When the caller passes true, the request
    // goes on to a normal answer.
    if (fault == "401-once" && !failedOnceBefore) {
        failure.kind = ScriptedAnswer::Kind::httpError;
        failure.status = 401;
        failure.errorBody =
            DemoScenarios::openAiErrorBody("Incorrect API key provided. You can find your API key in your account "
                                           "settings.",
                                           "invalid_request_error", "invalid_api_key");
        return failure;
    }
    if (fault == "429") {
        failure.kind = ScriptedAnswer::Kind::httpError;
        failure.status = 429;
        failure.errorBody = DemoScenarios::openAiErrorBody("Rate limit reached for requests. Please try again in 20s.",
                                                           "requests", "rate_limit_exceeded");
        return failure;
    }
    if (fault == "500") {
        failure.kind = ScriptedAnswer::Kind::httpError;
        failure.status = 500;
        failure.errorBody = DemoScenarios::openAiErrorBody(
            "The server had an error while processing your request. Sorry about that!", "server_error", "server_error");
        return failure;
    }
    if (fault == "503") {
        failure.kind = ScriptedAnswer::Kind::httpError;
        failure.status = 503;
        failure.errorBody = DemoScenarios::openAiErrorBody(
            "The engine is currently overloaded, please try again later.", "server_error", "service_unavailable");
        return failure;
    }
    if (fault == "404") {
        failure.kind = ScriptedAnswer::Kind::httpError;
        failure.status = 404;
        failure.errorBody =
            DemoScenarios::openAiErrorBody("The model `" + model + "` does not exist or you do not have access to it.",
                                           "invalid_request_error", "model_not_found");
        return failure;
    }
    if (fault == "deep-error-body" || fault == "deep-error-400") {
        // Both variants send an error object whose param member is nested 100000 arrays deep. One
        // sends it under status 400, the other as a 200 body of kind errorBody.
        failure.kind = fault == "deep-error-400" ? ScriptedAnswer::Kind::httpError : ScriptedAnswer::Kind::errorBody;
        failure.status = fault == "deep-error-400" ? 400 : 200;
        failure.errorBody = R"({"error":{"message":"The request was rejected.","type":"invalid_request_error",)"
                            R"("param":)" +
                            deepArray() + R"(,"code":"rejected"}})";
        return failure;
    }
    if (fault == "html") {
        // What a web server, a proxy's sign-in or a front end answers at an
        // address that is no model service.
        failure.kind = ScriptedAnswer::Kind::page;
        failure.errorBody = "<!DOCTYPE html>\n<html lang=\"en\">\n<head><title>Welcome</title></head>\n"
                            "<body><h1>It works!</h1><p>This is a web page, not a model service.</p></body>\n"
                            "</html>\n";
        return failure;
    }
    if (fault == "error-body") {
        failure.kind = ScriptedAnswer::Kind::errorBody;
        failure.errorBody =
            DemoScenarios::openAiErrorBody("You exceeded your current quota, please check your plan and billing "
                                           "details.",
                                           "insufficient_quota", "insufficient_quota");
        return failure;
    }

    // Every other fault, including none, is left to the stream: bad events, drops, stalls and the
    // like are built later by the callers.
    return std::nullopt;
}

const std::vector<std::string> kReasoningParagraphs = {
    "**Understanding the question**\n\nThe user wants an answer from the demo service, so I should first think "
    "about what a helpful reply looks like.",
    "**Planning the reply**\n\nA short, friendly explanation with a list of the things the demo can show will do."};

const char* const kSearchAnswerPlain = "Berlin is the capital and largest city of Germany, with about 3.8 million "
                                       "inhabitants. Its landmarks include the Brandenburg Gate and the Reichstag "
                                       "building.\n\nWould you like to know more about its history?";

// The answer text of the scripts other than #search.
std::string scriptedText(const std::string& text)
{
    // Tags are checked in this order, so a text with both "#math" and "#table" gets the math
    // answer.
    if (text.find("#math") != std::string::npos)
        return kMathAnswer;
    if (text.find("#table") != std::string::npos)
        return kTableAnswer;
    if (text.find("#code") != std::string::npos)
        return kCodeAnswer;
    if (const auto at = text.find("#long"); at != std::string::npos) {
        // The number after "#long" sets the size in kilobytes: "#long 64" gives 64 KB. A missing
        // or non-numeric number gives 8.
        std::istringstream in(text.substr(at + 5));
        std::size_t kilobytes = 8;
        if (!(in >> kilobytes))
            kilobytes = 8;
        return longAnswer(kilobytes);
    }
    return kPlainAnswer;
}

}  // namespace

std::string DemoScenarios::openAiErrorBody(const std::string& message, const std::string& type, const std::string& code)
{
    // Builds an error object with message, type, code and a null param, used both as HTTP error
    // bodies and as error data in a stream.
    return json{{"error", {{"message", message}, {"type", type}, {"param", nullptr}, {"code", code}}}}.dump();
}

std::vector<std::string> DemoScenarios::deltas(const std::string& text)
{
    // A delta is a word with the spaces before it, like the tokens of a
    // model; newlines stay with the word they follow.
    std::vector<std::string> out;
    // Example: "Hi  there\nyou" splits into "Hi", "  there\n" and "you". Leading spaces join the
    // next word and trailing newlines join the word before them. Joining all deltas gives back the
    // original text exactly.
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t j = i;
        while (j < text.size() && text[j] == ' ')
            ++j;
        while (j < text.size() && text[j] != ' ' && text[j] != '\n')
            ++j;
        while (j < text.size() && text[j] == '\n')
            ++j;
        if (j == i)
            ++j;
        out.push_back(text.substr(i, j - i));
        i = j;
    }
    return out;
}

std::string DemoScenarios::lastUserText(const json& body)
{
    if (!body.is_object())
        return {};
    // "messages" is used only when the body has it and has no "input", so a body with both is read
    // as a Responses request.
    const char* list = body.contains("messages") && !body.contains("input") ? "messages" : "input";
    if (!body.contains(list))
        return {};
    const json& input = body[list];
    // A string input is taken whole as the user's text. In an array, the last object with role
    // "user" wins, searching from the end.
    if (input.is_string())
        return input.get<std::string>();
    if (!input.is_array())
        return {};
    for (auto it = input.rbegin(); it != input.rend(); ++it)
        if (it->is_object() && it->value("role", "") == "user" && it->contains("content"))
            return contentText((*it)["content"]);
    return {};
}

bool DemoScenarios::isTitleRequest(const json& body)
{
    if (!body.is_object())
        return false;
    // A token limit of 100 or less under any of the three spellings marks a title request,
    // whatever the instructions say.
    for (const char* key : {"max_output_tokens", "max_tokens", "max_completion_tokens"}) {
        const auto limit = body.find(key);
        if (limit != body.end() && limit->is_number_integer() && limit->get<long long>() <= 100)
            return true;
    }
    const json* instructions = body.contains("instructions") ? &body["instructions"] : nullptr;
    // Chat Completions carries the instructions as its first, system, message.
    if (const auto messages = body.find("messages"); !instructions && messages != body.end() && messages->is_array() &&
                                                     !messages->empty() && messages->front().is_object() &&
                                                     messages->front().value("role", "") == "system" &&
                                                     messages->front().contains("content"))
        instructions = &messages->front()["content"];
    if (instructions && instructions->is_string()) {
        std::string lower = instructions->get<std::string>();
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        // The prefix is matched case-insensitively and only at the start of the instructions.
        return lower.rfind("generate a concise, descriptive title", 0) == 0;
    }
    return false;
}

std::string DemoScenarios::faultIn(const std::string& text)
{
    // Returns just the word after "#fail", or an empty string when there is no tag or no word
    // after it. Unknown kinds simply match no fault.
    const auto at = text.find("#fail");
    if (at == std::string::npos)
        return {};
    std::istringstream in(text.substr(at + 5));
    std::string kind;
    in >> kind;
    return kind;
}

ScriptedAnswer DemoScenarios::answer(const json& body, bool failedOnceBefore)
{
    ScriptedAnswer answer;
    // Without a string model member, the model falls back to a fixed default, which also names the
    // model in the 404 message.
    const std::string model = body.is_object() && body.contains("model") && body["model"].is_string()
                                  ? body["model"].get<std::string>()
                                  : std::string("gpt-4.1");
    const std::string text = lastUserText(body);
    EventWriter writer(model);

    // Title requests are answered before faults are read, so a "#fail" in the conversation never
    // breaks the title.
    if (isTitleRequest(body)) {
        writer.begin();
        writer.message(titleFor(text));
        writer.end();
        answer.pieces = std::move(writer.pieces);
        return answer;
    }

    const std::string fault = faultIn(text);
    // HTTP-level faults return before begin(), so nothing of the stream is produced.
    if (auto failure = httpFault(fault, model, failedOnceBefore))
        return *failure;

    writer.begin();
    const bool wantsReasoning = text.find("#reasoning") != std::string::npos;
    if (wantsReasoning)
        writer.reasoning(kReasoningParagraphs);

    std::string answerText = scriptedText(text);
    std::vector<EventWriter::Citation> citations;
    if (text.find("#search") != std::string::npos) {
        const std::vector<std::pair<std::string, std::string>> sources = {
            {"https://en.wikipedia.org/wiki/Berlin", "Berlin - Wikipedia"},
            {"https://www.berlin.de/en/", "Berlin.de: The official website of Berlin"},
        };
        writer.webSearch("Berlin population and landmarks", {sources[0].first, sources[1].first});
        // The two sentences are kept apart so that each citation marker can be located within its
        // own sentence and then moved by that sentence's offset in the whole text.
        const std::string first = "Berlin is the capital and largest city of Germany, with about 3.8 million "
                                  "inhabitants \xE3\x80\x90"
                                  "1\xE2\x80\xA0"
                                  "source\xE3\x80\x91.";
        const std::string second = " Its landmarks include the Brandenburg Gate and the Reichstag building "
                                   "\xE3\x80\x90"
                                   "2\xE2\x80\xA0"
                                   "source\xE3\x80\x91.";
        answerText = first + second + "\n\nWould you like to know more about its history?";
        // The span runs from the opening marker's first byte to just past the three-byte closing
        // marker, with offset added so it indexes the full answer text.
        const auto markerSpan = [](const std::string& s, std::size_t offset) {
            const auto begin = s.find("\xE3\x80\x90");
            const auto end = s.find("\xE3\x80\x91") + 3;
            return std::pair<std::size_t, std::size_t>(offset + begin, offset + end);
        };
        // Indices count characters of the whole text, as the service's do.
        const auto charIndex = [&answerText](std::size_t byte) {
            std::size_t n = 0;
            for (std::size_t i = 0; i < byte && i < answerText.size(); ++i)
                if ((static_cast<unsigned char>(answerText[i]) & 0xC0) != 0x80)
                    ++n;
            return n;
        };
        const auto s1 = markerSpan(first, 0);
        const auto s2 = markerSpan(second, first.size());
        for (std::size_t k = 0; k < 2; ++k) {
            const auto span = k == 0 ? s1 : s2;
            // afterByte is the end of the marker span, so each annotation is emitted right after
            // the delta that carries the closing marker.
            citations.push_back({span.second,
                                 {{"type", "url_citation"},
                                  {"end_index", charIndex(span.second)},
                                  {"start_index", charIndex(span.first)},
                                  {"title", sources[k].second},
                                  {"url", sources[k].first}}});
        }
    }

    std::string extraPiece;
    // Each stream fault becomes one raw piece, which message() places after the third text delta.
    // An empty extraPiece means no fault is inserted.
    if (fault == "bad-event")
        extraPiece = "event: response.output_text.delta\ndata: {\"type\":\"response.output_text.delta\",\"delta\":\n\n";
    else if (fault == "unknown-event")
        extraPiece = "event: response.demo_feature.announced\ndata: {\"type\":\"response.demo_feature.announced\","
                     "\"sequence_number\":999}\n\n";
    else if (fault == "error-event")
        extraPiece = "event: error\ndata: " +
                     json{{"type", "error"},
                          {"code", "server_error"},
                          {"message", "The model stopped answering because of an internal error."},
                          {"param", nullptr},
                          {"sequence_number", 999}}
                         .dump() +
                     "\n\n";
    else if (fault == "bad-utf8")
        // "caf" and a lead byte without its continuation, then a byte that never occurs in UTF-8.
        extraPiece = rawDeltaEvent("\" caf\xC3( \xFF\"");
    else if (fault == "huge-event") {
        std::string text;
        while (text.size() < kHugeDeltaBytes)
            text += " The quick brown fox jumps over the lazy dog.";
        text.resize(kHugeDeltaBytes);
        extraPiece = rawDeltaEvent(json(text).dump());
    } else if (fault == "deep-event")
        extraPiece = rawDeltaEvent(deepArray());
    else if (fault == "response-failed") {
        // The failed response is a snapshot with an empty output, carrying the error object set on
        // the next line.
        json failed = writer.response("failed");
        failed["error"] = {{"code", "server_error"}, {"message", "The response could not be completed."}};
        extraPiece = "event: response.failed\ndata: " +
                     json{{"type", "response.failed"}, {"response", failed}, {"sequence_number", 999}}.dump() + "\n\n";
    }
    // Citations are empty unless #search was asked for, and the extra piece, if any, goes after
    // the third delta.
    writer.message(answerText, citations, extraPiece, 3);
    writer.end();
    // The [DONE] line is appended after response.completed, adding a trailing piece this stream
    // does not otherwise send.
    if (fault == "unknown-event")
        writer.pieces.push_back("data: [DONE]\n\n");
    if (fault == "error-event" || fault == "response-failed") {
        // The service gives up mid-answer: nothing follows its last word.
        const auto last = std::find(writer.pieces.begin(), writer.pieces.end(), extraPiece);
        // Everything after the error or failure piece is erased, so the text done, item done and
        // completed events never arrive.
        writer.pieces.erase(last + 1, writer.pieces.end());
    }

    answer.pieces = std::move(writer.pieces);
    // The drop and stall cuts come after all other changes. The delta count comes from "#fail
    // drop-after N", with 3 when N is absent.
    if (fault == "drop-after" || fault == "stall-after")
        answer.pieces = cutAfterDelta(answer.pieces, faultCount(text, 3));
    // "drop" and "stall" keep every piece and change only how the connection ends. The "-after"
    // kinds also cut the stream into two.
    if (fault == "drop" || fault == "drop-after")
        answer.ending = ScriptedAnswer::Ending::drop;
    else if (fault == "stall" || fault == "stall-after")
        answer.ending = ScriptedAnswer::Ending::stall;
    return answer;
}

}  // namespace quorvel::demo

namespace quorvel::demo {

ScriptedAnswer DemoScenarios::chatAnswer(const json& body, bool failedOnceBefore)
{
    ScriptedAnswer answer;
    const std::string model = body.is_object() && body.contains("model") && body["model"].is_string()
                                  ? body["model"].get<std::string>()
                                  : std::string("gpt-4.1");
    // Only a JSON true turns streaming on. A missing, false or non-boolean "stream" gets one whole
    // document.
    const bool stream = body.is_object() && body.contains("stream") && body["stream"] == true;
    const std::string text = lastUserText(body);
    ChunkWriter writer(model);

    if (isTitleRequest(body)) {
        const std::string title = titleFor(text);
        // A non-streamed answer is returned as Kind::document, and the whole response document
        // travels in the errorBody field.
        if (!stream) {
            answer.kind = ScriptedAnswer::Kind::document;
            answer.errorBody = writer.document(title, {});
            return answer;
        }
        writer.begin();
        writer.text(title);
        writer.end("stop");
        answer.pieces = std::move(writer.pieces);
        return answer;
    }

    const std::string fault = faultIn(text);
    if (auto failure = httpFault(fault, model, failedOnceBefore))
        return *failure;

    std::string reasoning;
    if (text.find("#reasoning") != std::string::npos)
        for (const auto& paragraph : kReasoningParagraphs)
            reasoning += (reasoning.empty() ? "" : "\n\n") + paragraph;
    // Chat answers to #search carry plain text with no markers, since this format has no citation
    // events.
    const std::string answerText = text.find("#search") != std::string::npos ? kSearchAnswerPlain : scriptedText(text);
    // Without streaming, only the HTTP faults above apply, and every stream fault below is
    // ignored.
    if (!stream) {
        answer.kind = ScriptedAnswer::Kind::document;
        answer.errorBody = writer.document(answerText, reasoning);
        return answer;
    }

    std::string extraPiece;
    // This chunk's JSON is cut off after "content": and never closed.
    if (fault == "bad-event")
        extraPiece = "data: {\"id\":\"chatcmpl-demo\",\"object\":\"chat.completion.chunk\",\"choices\":[{\"index\":0,"
                     "\"delta\":{\"content\":\n\n";
    else if (fault == "unknown-event")
        extraPiece = writer.chunkPiece(ChunkWriter::ordered{{"content", ""}, {"demo_feature", {{"announced", true}}}});
    else if (fault == "error-event" || fault == "response-failed")
        extraPiece = "data: " +
                     openAiErrorBody("The model stopped answering because of an internal error.", "server_error",
                                     "server_error") +
                     "\n\n";
    else if (fault == "bad-utf8")
        extraPiece = writer.rawContentChunk("\" caf\xC3( \xFF\"");
    else if (fault == "huge-event") {
        std::string huge;
        while (huge.size() < kHugeDeltaBytes)
            huge += " The quick brown fox jumps over the lazy dog.";
        huge.resize(kHugeDeltaBytes);
        extraPiece = writer.rawContentChunk(json(huge).dump());
    } else if (fault == "deep-event")
        extraPiece = writer.rawContentChunk(deepArray());

    std::size_t limit = std::size_t(-1);
    std::string finishReason = "stop";
    if (fault == "length") {
        // "length" keeps half the deltas, rounded down, and ends with finish reason "length".
        // "content-filter" keeps three and ends with "content_filter".
        limit = deltas(answerText).size() / 2;
        finishReason = "length";
    } else if (fault == "content-filter") {
        limit = 3;
        finishReason = "content_filter";
    }

    writer.begin();
    if (!reasoning.empty())
        writer.reasoning(reasoning);
    // The raw piece follows the third written delta, and limit caps how many deltas are written in
    // all.
    writer.text(answerText, extraPiece, 3, limit);
    if (fault == "error-event" || fault == "response-failed") {
        // The service gives up mid-answer: nothing follows its last word.
        const auto last = std::find(writer.pieces.begin(), writer.pieces.end(), extraPiece);
        // end() is skipped, so no finish reason, usage chunk or [DONE] follows the error chunk.
        writer.pieces.erase(last + 1, writer.pieces.end());
    } else {
        writer.end(finishReason);
    }

    answer.pieces = std::move(writer.pieces);
    if (fault == "drop-after" || fault == "stall-after")
        answer.pieces = cutAfterDelta(answer.pieces, faultCount(text, 3), isChatTextDelta);
    if (fault == "drop" || fault == "drop-after")
        answer.ending = ScriptedAnswer::Ending::drop;
    else if (fault == "stall" || fault == "stall-after")
        answer.ending = ScriptedAnswer::Ending::stall;
    return answer;
}

}  // namespace quorvel::demo
