// A tool server for the tests of the tool-server client: newline-delimited
// JSON-RPC on stdin/stdout, with tools that exercise what a real server may
// do (progress, forms, logging, list changes) and what a broken one does
// (crash, garbage, oversized lines, silence).
//
// Options: --protocol V (answer initialize with V), --page-size N (tools/list
// pages), --bad-schema (also list a tool whose input schema is not an
// object), --garbage-first (a line of garbage before anything), --stderr N
// (N lines on standard error at start), --silent (read, never answer),
// --ignore-term (survive SIGTERM, so only SIGKILL ends it), --linger (stay
// after standard input ends), --changed-while-listing (the first tools/list
// answer is the list from before a change it reports just ahead of it, as a
// server that answers requests concurrently may).
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using nlohmann::json;

namespace {

// Settings parsed from the command line in main; every field's default gives a plain, well-behaved
// server.
struct Options {
    // When empty, initialize echoes the client's own protocolVersion back.
    std::string protocol;
    // Zero or less means tools/list returns the whole list in one page.
    int pageSize = 0;
    bool badSchema = false;
    bool garbageFirst = false;
    // Number of numbered lines written to standard error before the read loop starts.
    int stderrLines = 0;
    bool silent = false;
    bool ignoreTerm = false;
    bool linger = false;
    bool changedWhileListing = false;
} options;

// Set by change_tools, or by the first listing under --changed-while-listing; it adds the "extra"
// tool to later listings and stays set for the life of the process.
bool extraTool = false;
// Ids for the requests this server sends to the client (elicitation, ping); each takes the next
// value, starting at 1, so awaitAnswer can match its reply.
long nextRequestId = 1;

void write(const json& message)
{
    // One message per line, flushed at once, so the client gets each message as it is written; the
    // newline is the message boundary.
    std::cout << message.dump() << '\n' << std::flush;
}

void answer(const json& id, json result)
{
    // Writes success replies only; main writes the unknown-method error itself.
    write({{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
}

json textResult(const std::string& text)
{
    // The shape of a tool result holding one text item, used by most tools.
    return {{"content", json::array({{{"type", "text"}, {"text", text}}})}};
}

json objectSchema(json properties = json::object())
{
    // Example: objectSchema() gives {"type":"object","properties":{}}.
    return {{"type", "object"}, {"properties", std::move(properties)}};
}

std::vector<json> toolList()
{
    // The fixed tools come in a fixed order, so tools/list page positions stay stable between
    // pages.
    std::vector<json> tools = {
        {{"name", "echo"},
         {"description", "Says the text back"},
         {"inputSchema", objectSchema({{"text", {{"type", "string"}}}})}},
        {{"name", "add"},
         {"inputSchema", objectSchema({{"a", {{"type", "number"}}}, {"b", {{"type", "number"}}}})},
         {"outputSchema", objectSchema({{"sum", {{"type", "number"}}}})}},
        {{"name", "everything"}, {"inputSchema", objectSchema()}},
        {{"name", "fail"}, {"inputSchema", objectSchema()}},
        {{"name", "progress"}, {"inputSchema", objectSchema()}},
        {{"name", "sleep"}, {"inputSchema", objectSchema()}},
        {{"name", "elicit"}, {"inputSchema", objectSchema()}},
        {{"name", "crash"}, {"inputSchema", objectSchema()}},
        {{"name", "garbage"}, {"inputSchema", objectSchema()}},
        {{"name", "log"}, {"inputSchema", objectSchema()}},
        {{"name", "ping_client"}, {"inputSchema", objectSchema()}},
        {{"name", "change_tools"}, {"inputSchema", objectSchema()}},
        {{"name", "huge_line"}, {"inputSchema", objectSchema()}},
        {{"name", "spawn"}, {"inputSchema", objectSchema()}},
        {{"name", "whereami"}, {"inputSchema", objectSchema()}},
    };
    // This tool's input schema has type string rather than object.
    if (options.badSchema)
        tools.push_back({{"name", "bad"}, {"inputSchema", {{"type", "string"}}}});
    if (extraTool)
        tools.push_back({{"name", "extra"}, {"inputSchema", objectSchema()}});
    return tools;
}

// Reads lines until the answer to our request `id` arrives, answering pings
// meanwhile. Returns null at the end of input.
json awaitAnswer(long id)
{
    std::string line;
    while (std::getline(std::cin, line)) {
        const json message = json::parse(line, nullptr, false);
        if (message.is_discarded())
            continue;
        // Pings from the client are answered even mid-call; other requests, and answers with other
        // ids, are dropped while waiting.
        if (message.value("method", "") == "ping" && message.contains("id")) {
            answer(message["id"], json::object());
            continue;
        }
        // Only a message with our id and no method counts as the answer, so a client request
        // reusing the id does not.
        if (message.contains("id") && message["id"] == id && !message.contains("method"))
            return message;
    }
    return nullptr;
}

// Runs one tools/call synchronously; main reads nothing else until it returns, so any
// notifications a tool writes go out before its answer.
json call(const std::string& name, const json& arguments, const json& meta)
{
    if (name == "echo")
        return textResult(arguments.value("text", ""));
    if (name == "add") {
        // Missing numbers count as 0. Example: a=2, b=3 gives the text "5.0" and structuredContent
        // {"sum":5.0}.
        const double sum = arguments.value("a", 0.0) + arguments.value("b", 0.0);
        json result = textResult(json(sum).dump());
        result["structuredContent"] = {{"sum", sum}};
        return result;
    }
    if (name == "everything") {
        // A 1x1 PNG.
        const std::string png =
            "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";
        // One item of each content kind: text, image, audio, a resource link, and embedded text
        // and blob resources.
        return {{"content", json::array({
                                {{"type", "text"}, {"text", "all kinds"}},
                                {{"type", "image"}, {"data", png}, {"mimeType", "image/png"}},
                                {{"type", "audio"}, {"data", "AAEC"}, {"mimeType", "audio/wav"}},
                                {{"type", "resource_link"},
                                 {"uri", "file:///notes.txt"},
                                 {"name", "notes.txt"},
                                 {"mimeType", "text/plain"}},
                                {{"type", "resource"},
                                 {"resource", {{"uri", "file:///a.txt"}, {"mimeType", "text/plain"}, {"text", "A"}}}},
                                {{"type", "resource"}, {"resource", {{"uri", "file:///b.bin"}, {"blob", "AAEC"}}}},
                            })}};
    }
    if (name == "fail") {
        json result = textResult("it went wrong");
        // A tool-level failure: an ordinary answer with isError set, not a JSON-RPC error.
        result["isError"] = true;
        return result;
    }
    if (name == "progress") {
        // Defaults are 3 steps and no delay. Each step sleeps delayMs and then reports i of steps.
        // Example: steps 2 reports 1/2, then 2/2, then sleeps once more before answering.
        const int steps = arguments.value("steps", 3);
        const int delayMs = arguments.value("delayMs", 0);
        for (int i = 1; i <= steps; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            // Progress is sent only when the call's _meta carried a progressToken, and each
            // notification echoes that token.
            if (meta.contains("progressToken"))
                write({{"jsonrpc", "2.0"},
                       {"method", "notifications/progress"},
                       {"params", {{"progressToken", meta["progressToken"]}, {"progress", i}, {"total", steps}}}});
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        return textResult("done");
    }
    if (name == "sleep") {
        // Blocks the whole server, default 1000 ms, so pings and later requests wait until the
        // sleep ends.
        std::this_thread::sleep_for(std::chrono::milliseconds(arguments.value("ms", 1000)));
        return textResult("slept");
    }
    if (name == "elicit") {
        // Sends a form request and blocks until its reply. "name" is required and defaults to
        // "Ada", and "age" is optional.
        const long id = nextRequestId++;
        write({{"jsonrpc", "2.0"},
               {"id", id},
               {"method", "elicitation/create"},
               {"params",
                {{"mode", "form"},
                 {"message", "Who are you?"},
                 {"requestedSchema",
                  {{"type", "object"},
                   {"properties", {{"name", {{"type", "string"}, {"default", "Ada"}}}, {"age", {{"type", "integer"}}}}},
                   {"required", {"name"}}}}}}});
        const json reply = awaitAnswer(id);
        // The tool's text is the reply's result serialized, or "null" for a reply without one, or
        // "no answer" when input ended first.
        return textResult(reply.is_null() ? "no answer" : reply.value("result", json()).dump());
    }
    if (name == "crash") {
        std::fputs("crashing now\n", stderr);
        // Exits at once with status 3, without unwinding or flushing, so the call is never
        // answered; the line on standard error is all the client gets.
        std::_Exit(3);
    }
    if (name == "garbage") {
        // Writes three bad lines before the normal answer: one not JSON, one with the wrong
        // version, and an unterminated array.
        std::cout << "this is not JSON\n{\"jsonrpc\": \"1.0\"}\n[1, 2\n" << std::flush;
        return textResult("after garbage");
    }
    if (name == "log") {
        // A warning-level logging notification, sent before the answer.
        write({{"jsonrpc", "2.0"},
               {"method", "notifications/message"},
               {"params", {{"level", "warning"}, {"logger", "disk"}, {"data", "almost full"}}}});
        return textResult("logged");
    }
    if (name == "ping_client") {
        const long id = nextRequestId++;
        write({{"jsonrpc", "2.0"}, {"id", id}, {"method", "ping"}});
        const json reply = awaitAnswer(id);
        // Answers "pong" only when the reply has a result; an error reply or the end of input
        // gives "no pong".
        return textResult(reply.contains("result") ? "pong" : "no pong");
    }
    if (name == "change_tools") {
        // Later tools/list answers include "extra"; the notification goes out before this call's
        // answer.
        extraTool = true;
        write({{"jsonrpc", "2.0"}, {"method", "notifications/tools/list_changed"}});
        return textResult("changed");
    }
    if (name == "huge_line") {
        // Seventeen chunks of 1 MiB with no newline until the end, after which the answer follows
        // on its own line.
        const std::string chunk(1 << 20, 'x');
        for (int i = 0; i < 17; ++i)
            std::cout << chunk;
        std::cout << '\n' << std::flush;
        return textResult("too late");
    }
    if (name == "spawn") {
        // The parent answers with the child's pid at once, while the child sleeps about 600 s and
        // then exits.
        const pid_t child = fork();
        if (child == 0) {
            // Left behind in the server's process group.
            for (int i = 0; i < 600; ++i)
                sleep(1);
            std::_Exit(0);
        }
        return textResult(std::to_string(child));
    }
    if (name == "whereami") {
        // Answers with the working folder and QUORVEL_TEST_VALUE separated by a space, using "?"
        // when the folder cannot be read and "(unset)" when the variable is absent.
        char folder[4096] = {};
        const char* value = std::getenv("QUORVEL_TEST_VALUE");
        return textResult(std::string(getcwd(folder, sizeof folder) ? folder : "?") + " " +
                          (value ? value : "(unset)"));
    }
    // Unknown names still get an ordinary text answer, not a JSON-RPC error.
    return textResult("unknown tool " + name);
}

}  // namespace

int main(int argc, char** argv)
{
    // Unknown arguments are ignored, and so is an option whose value is missing; for example, a
    // trailing "--page-size" leaves pageSize at 0.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--protocol" && i + 1 < argc)
            options.protocol = argv[++i];
        else if (arg == "--page-size" && i + 1 < argc)
            options.pageSize = std::atoi(argv[++i]);
        else if (arg == "--bad-schema")
            options.badSchema = true;
        else if (arg == "--garbage-first")
            options.garbageFirst = true;
        else if (arg == "--stderr" && i + 1 < argc)
            options.stderrLines = std::atoi(argv[++i]);
        else if (arg == "--silent")
            options.silent = true;
        else if (arg == "--ignore-term")
            options.ignoreTerm = true;
        else if (arg == "--linger")
            options.linger = true;
        else if (arg == "--changed-while-listing")
            options.changedWhileListing = true;
    }
    // With SIGTERM ignored, only SIGKILL ends the process.
    if (options.ignoreTerm)
        std::signal(SIGTERM, SIG_IGN);
    // All the standard error lines are written before any input is read.
    for (int i = 0; i < options.stderrLines; ++i)
        std::cerr << "log line " << i << '\n';
    std::cerr << std::flush;
    // The garbage line goes out once, ahead of any answer.
    if (options.garbageFirst)
        std::cout << "Starting the server...\n" << std::flush;

    std::string line;
    while (std::getline(std::cin, line)) {
        // Reads and discards every line, so nothing is ever answered.
        if (options.silent)
            continue;
        const json message = json::parse(line, nullptr, false);
        // Skips unparsable lines, non-objects, and messages without a method, such as answers from
        // the client.
        if (message.is_discarded() || !message.is_object() || !message.contains("method"))
            continue;
        const std::string method = message["method"];
        // Notifications have no id and get nothing back.
        if (!message.contains("id"))
            continue;
        const json id = message["id"];
        const json params = message.value("params", json::object());
        if (method == "initialize") {
            // With no --protocol the client's own version is echoed, so both sides name the same
            // version.
            const std::string version =
                options.protocol.empty() ? params.value("protocolVersion", "") : options.protocol;
            answer(id, {{"protocolVersion", version},
                        {"capabilities", {{"tools", {{"listChanged", true}}}, {"logging", json::object()}}},
                        {"serverInfo", {{"name", "test-tool-server"}, {"version", "1.0"}}}});
        } else if (method == "ping") {
            answer(id, json::object());
        } else if (method == "tools/list") {
            const std::vector<json> tools = toolList();
            // Only the first listing under this option does this, since extraTool is then set; the
            // list built above still lacks "extra", so the answer is the list from before the
            // change.
            if (options.changedWhileListing && !extraTool) {
                extraTool = true;
                write({{"jsonrpc", "2.0"}, {"method", "notifications/tools/list_changed"}});
            }
            // The cursor is the decimal index of the first tool in the page, as produced by
            // nextCursor below.
            const std::size_t from = params.contains("cursor") ? std::stoul(params["cursor"].get<std::string>()) : 0;
            const std::size_t count = options.pageSize > 0 ? std::size_t(options.pageSize) : tools.size();
            json page = json::array();
            for (std::size_t i = from; i < tools.size() && i < from + count; ++i)
                page.push_back(tools[i]);
            json result = {{"tools", page}};
            // Example: 15 tools with page size 10 give a first page of 0 to 9 with nextCursor
            // "10", then a page of 10 to 14 with no cursor.
            if (from + count < tools.size())
                result["nextCursor"] = std::to_string(from + count);
            answer(id, result);
        } else if (method == "tools/call") {
            const json meta = params.value("_meta", json::object());
            // A missing name becomes "", which call answers as an unknown tool.
            answer(id, call(params.value("name", ""), params.value("arguments", json::object()), meta));
        } else {
            // Any other request gets the JSON-RPC method-not-found error, code -32601.
            write({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", -32601}, {"message", "Method not found"}}}});
        }
    }
    // pause() returns only after a signal handler runs, so with --linger the process stays alive
    // after input ends until a signal ends it.
    while (options.linger)
        pause();
    return 0;
}
