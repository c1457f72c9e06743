#pragma once

#include <nlohmann/json.hpp>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace quorvel::demo {

struct ScriptedAnswer;

// A local model service speaking the OpenAI HTTP conventions on 127.0.0.1,
// served from its own threads. Any bearer key but "bad-key" is accepted.
// POST /v1/responses and POST /v1/chat/completions stream scripted answers
// (see DemoScenarios) or, with replayFile, that file's body; the protocol
// not served answers 404 as a service without it would. POST
// /v1/audio/transcriptions reads a multipart form and answers {"text": ...}.
class DemoService {
public:
    enum class Protocol { responses, chatCompletions, both };
    struct Options {
        int port = 0;            // 0 picks a free port
        std::string replayFile;  // answer every answer request with this body
        int delayMs = 0;         // pause between streamed pieces
        Protocol protocol = Protocol::both;
    };

    struct RecordedRequest {
        std::string method;
        std::string path;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
    };

    DemoService();
    explicit DemoService(Options options);
    ~DemoService();
    DemoService(const DemoService&) = delete;
    DemoService& operator=(const DemoService&) = delete;

    // Binds and starts serving; false when the port cannot be bound.
    bool start();
    void stop();

    int port() const { return m_port; }
    // e.g. "http://127.0.0.1:43817"
    std::string baseUrl() const;

    std::vector<RecordedRequest> requests() const;
    // Every request received so far as the /debug/requests JSON array.
    nlohmann::json requestsJson() const;
    void clearRequests();

    // The model ids GET /v1/models reports.
    static std::vector<std::string> modelIds();

    // The text a transcription answers with (unless the file is a scripted
    // "#transcript:TEXT").
    static std::string transcriptionText();

private:
    void handleResponses(const httplib::Request& req, httplib::Response& res);
    void handleChatCompletions(const httplib::Request& req, httplib::Response& res);
    // Reads an answer request's body; false when the request was answered
    // already (a refused key, a body that is not JSON).
    bool readAnswerRequest(const httplib::Request& req, httplib::Response& res, nlohmann::json& body);
    bool serves(Protocol protocol, const httplib::Request& req, httplib::Response& res) const;
    void streamReplay(httplib::Response& res);
    bool failedOnceBefore(const nlohmann::json& body);
    void sendAnswer(httplib::Response& res, ScriptedAnswer answer);
    void handleTranscription(const httplib::Request& req, httplib::Response& res);
    // Writes the pieces as a chunked stream; ending says how it stops.
    void streamPieces(httplib::Response& res, std::vector<std::string> pieces, int ending);
    void pause(int ms) const;
    void record(const httplib::Request& req);
    // Bodies are read after the request is recorded; handlers of requests
    // with a body fill it in.
    void recordBody(const httplib::Request& req);
    bool authorize(const httplib::Request& req, httplib::Response& res);
    void installRoutes();

    Options m_options;
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::vector<RecordedRequest> m_requests;
    std::map<const httplib::Request*, std::size_t> m_unreadBodies;
    std::set<std::string> m_failedOnce;  // texts a "#fail 401-once" was answered for
    std::string m_replayBody;
    bool m_replayLoaded = false;
    std::shared_ptr<std::atomic<bool>> m_stopping = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace quorvel::demo
