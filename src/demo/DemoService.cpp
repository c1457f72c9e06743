#include "demo/DemoService.h"

#include "demo/DemoFavicon.h"
#include "demo/DemoScenarios.h"
#include "models/JsonCoding.h"

#include <httplib.h>

#include <QByteArray>

#include <chrono>
#include <fstream>
#include <sstream>

namespace quorvel::demo {

namespace {
bool isValidUtf8(const std::string& s)
{
    // A strict walk over the bytes: overlong forms, surrogates and values past
    // U+10FFFF are rejected.
    std::size_t i = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        // The lead byte's high bits give the sequence length; a stray continuation byte
        // (0x80–0xBF) or a byte of 0xF8 or more as a lead makes the string invalid.
        int len = 0;
        unsigned cp = 0;
        if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else
            return false;
        // A sequence cut off by the end of the string is rejected before any byte past the end is
        // read.
        if (i + std::size_t(len) > n)
            return false;
        for (int k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Worked case: C0 80 decodes to cp 0 with len 2, below 0x80, so it is rejected as
        // overlong; ED A0 80 decodes to 0xD800, a surrogate, and is rejected too.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += std::size_t(len);
    }
    return true;
}

std::string openAiError(const std::string& message, const std::string& type, const std::string& code)
{
    // Builds {"error":{"message","type","param":null,"code"}}, the error shape every refusal in
    // this file uses.
    nlohmann::json body = {{"error", {{"message", message}, {"type", type}, {"param", nullptr}, {"code", code}}}};
    return body.dump();
}
}  // namespace

DemoService::DemoService() : DemoService(Options{}) {}

// Routes are installed here, so the server is fully configured before start() binds it.
DemoService::DemoService(Options options) : m_options(std::move(options)), m_server(std::make_unique<httplib::Server>())
{
    installRoutes();
}

DemoService::~DemoService()
{
    // Stopping here joins the listener thread before m_server, whose handlers capture this, is
    // destroyed with the members.
    stop();
}

std::vector<std::string> DemoService::modelIds()
{
    // The ids listed by GET /v1/models, in this order.
    return {"gpt-4.1", "gpt-4.1-mini", "o4-mini", "demo-reasoner"};
}

void DemoService::installRoutes()
{
    // One request per connection, closed once it is answered: stopping the
    // service waits out every idle connection's keep-alive time (whole
    // seconds here), which held every `quorvel --demo` exit up by a second.
    // The keep-alive time itself stays: it is also how long a new connection
    // may take to send its first request (at 0, one that took over ~10 ms
    // was closed unanswered). Clients on loopback simply connect again.
    m_server->set_keep_alive_max_count(1);
    m_server->set_keep_alive_timeout(5);

    // Returning Unhandled lets routing go on, so every request is recorded, even one that no route
    // matches. Its body may not have been read yet; record notes that, and recordBody fills it in
    // later.
    m_server->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
        record(req);
        return httplib::Server::HandlerResponse::Unhandled;
    });

    m_server->Get("/v1/models", [this](const httplib::Request& req, httplib::Response& res) {
        if (!authorize(req, res))
            return;
        nlohmann::json data = nlohmann::json::array();
        for (const auto& id : modelIds())
            data.push_back({{"id", id}, {"object", "model"}, {"created", 1744316542}, {"owned_by", "quorvel-demo"}});
        res.set_content(nlohmann::json{{"object", "list"}, {"data", data}}.dump(), "application/json");
    });

    // Recorded like every request, so tests can see that no favicon request
    // carries the API key.
    m_server->Get(R"(/ip3/(.+)\.ico)", [](const httplib::Request& req, httplib::Response& res) {
        // matches[1] is the name captured between /ip3/ and .ico.
        res.set_content(DemoFavicon::icoFor(req.matches[1]), "image/x-icon");
    });
    // This route asks for no key, so tests can read the log without authorizing.
    m_server->Get("/debug/requests", [this](const httplib::Request&, httplib::Response& res) {
        res.set_content(requestsJson().dump(), "application/json");
    });

    m_server->Post("/v1/responses",
                   [this](const httplib::Request& req, httplib::Response& res) { handleResponses(req, res); });
    m_server->Post("/v1/chat/completions",
                   [this](const httplib::Request& req, httplib::Response& res) { handleChatCompletions(req, res); });
    m_server->Post("/v1/audio/transcriptions",
                   [this](const httplib::Request& req, httplib::Response& res) { handleTranscription(req, res); });

    // A form the HTTP layer could not read is refused before any handler
    // runs; it still gets an error body in the service's shape.
    m_server->set_error_handler(
        httplib::Server::HandlerWithResponse([](const httplib::Request& req, httplib::Response& res) {
            // Only an error response that is still empty on the transcription path is rewritten;
            // every other error keeps the HTTP layer's default answer.
            if (!res.body.empty() || req.path != "/v1/audio/transcriptions")
                return httplib::Server::HandlerResponse::Unhandled;
            res.set_content(openAiError("Could not parse multipart form.", "invalid_request_error", "invalid_form"),
                            "application/json");
            return httplib::Server::HandlerResponse::Handled;
        }));
}

std::string DemoService::transcriptionText()
{
    return "This is a demo transcription of your recording.";
}

void DemoService::pause(int ms) const
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // Sleeps in slices of at most 20 ms and checks the stop flag between them, so even the 180000
    // ms stall ends within about 20 ms of stop(). A 5 ms pause sleeps a single 5 ms slice.
    while (!*m_stopping && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, 20)));
}

bool DemoService::serves(Protocol protocol, const httplib::Request& req, httplib::Response& res) const
{
    // Options::protocol limits the server to one of the two answer endpoints; the other then acts
    // as missing.
    if (m_options.protocol == Protocol::both || m_options.protocol == protocol)
        return true;
    // As a service without this endpoint answers: its path is unknown.
    res.status = 404;
    res.set_content(
        openAiError("Invalid URL (" + req.method + " " + req.path + ")", "invalid_request_error", "unknown_url"),
        "application/json");
    return false;
}

bool DemoService::readAnswerRequest(const httplib::Request& req, httplib::Response& res, nlohmann::json& body)
{
    // The body is recorded before the key check, so a request refused with 401 still shows its
    // body in the log.
    recordBody(req);
    if (!authorize(req, res))
        return false;
    auto parsed = jsoncoding::tryParseExternal<nlohmann::json>(req.body);
    // Valid JSON that is not an object, such as an array or a number, is refused with 400 like
    // unreadable JSON.
    if (!parsed || !parsed->is_object()) {
        res.status = 400;
        res.set_content(
            openAiError("We could not parse the JSON body of your request.", "invalid_request_error", "invalid_json"),
            "application/json");
        return false;
    }
    body = std::move(*parsed);
    return true;
}

void DemoService::streamReplay(httplib::Response& res)
{
    std::string replay;
    {
        std::lock_guard lock(m_mutex);
        // The file is read once under the lock and cached, so later changes to it go unseen until
        // a new service is made. A file that cannot be read gives an empty replay, which streams
        // no pieces.
        if (!m_replayLoaded) {
            std::ifstream in(m_options.replayFile, std::ios::binary);
            std::ostringstream content;
            content << in.rdbuf();
            m_replayBody = content.str();
            m_replayLoaded = true;
        }
        replay = m_replayBody;
    }
    // One piece per event block, as a service flushes them.
    std::vector<std::string> pieces;
    std::size_t start = 0;
    // Each block is cut just after its blank line: "a\n\nb" gives the pieces "a\n\n" and "b", and
    // a trailing remainder without a blank line becomes the last piece.
    while (start < replay.size()) {
        std::size_t end = replay.find("\n\n", start);
        end = end == std::string::npos ? replay.size() : end + 2;
        pieces.push_back(replay.substr(start, end - start));
        start = end;
    }
    streamPieces(res, std::move(pieces), int(ScriptedAnswer::Ending::complete));
}

bool DemoService::failedOnceBefore(const nlohmann::json& body)
{
    const std::string text = DemoScenarios::lastUserText(body);
    // Title requests never count, so a side request for a title does not use up the one failure
    // meant for the main answer.
    if (DemoScenarios::faultIn(text) != "401-once" || DemoScenarios::isTitleRequest(body))
        return false;
    std::lock_guard lock(m_mutex);
    // insert reports false when the text is already present: the first request with this text gets
    // false (and the 401), and every later one gets true.
    return !m_failedOnce.insert(text).second;
}

void DemoService::handleResponses(const httplib::Request& req, httplib::Response& res)
{
    // An endpoint this server does not serve still records its body before answering 404.
    if (!serves(Protocol::responses, req, res)) {
        recordBody(req);
        return;
    }
    nlohmann::json body;
    if (!readAnswerRequest(req, res, body))
        return;
    // The key and the JSON are checked before the stream flag, so a request failing both gets the
    // earlier error.
    if (!body.contains("stream") || body["stream"] != true) {
        res.status = 400;
        res.set_content(openAiError("This demo service only answers streaming requests (\"stream\": true).",
                                    "invalid_request_error", "unsupported_value"),
                        "application/json");
        return;
    }
    if (!m_options.replayFile.empty())
        return streamReplay(res);
    sendAnswer(res, DemoScenarios::answer(body, failedOnceBefore(body)));
}

void DemoService::handleChatCompletions(const httplib::Request& req, httplib::Response& res)
{
    if (!serves(Protocol::chatCompletions, req, res)) {
        recordBody(req);
        return;
    }
    nlohmann::json body;
    if (!readAnswerRequest(req, res, body))
        return;
    // Unlike Responses, Chat Completions accepts non-streaming requests; only streaming ones are
    // answered from the replay file.
    if (!m_options.replayFile.empty() && body.contains("stream") && body["stream"] == true)
        return streamReplay(res);
    sendAnswer(res, DemoScenarios::chatAnswer(body, failedOnceBefore(body)));
}

void DemoService::sendAnswer(httplib::Response& res, ScriptedAnswer answer)
{
    // For document and page answers, errorBody holds the whole reply text and is sent as a normal
    // response with its content type.
    switch (answer.kind) {
    case ScriptedAnswer::Kind::httpError:
        res.status = answer.status;
        res.set_content(answer.errorBody, "application/json");
        return;
    case ScriptedAnswer::Kind::document: res.set_content(answer.errorBody, "application/json"); return;
    case ScriptedAnswer::Kind::page: res.set_content(answer.errorBody, "text/html; charset=utf-8"); return;
    case ScriptedAnswer::Kind::errorBody:
        // The error body goes out as a single piece of a 200 event stream, not as an HTTP error
        // status.
        streamPieces(res, {answer.errorBody}, int(ScriptedAnswer::Ending::complete));
        return;
    case ScriptedAnswer::Kind::stream: streamPieces(res, std::move(answer.pieces), int(answer.ending)); return;
    }
}

void DemoService::streamPieces(httplib::Response& res, std::vector<std::string> pieces, int ending)
{
    const int delayMs = m_options.delayMs;
    const auto stopping = m_stopping;
    // The pieces move into a shared vector, so each copy of the provider lambda reads the same
    // pieces without copying them again.
    auto shared = std::make_shared<std::vector<std::string>>(std::move(pieces));
    res.set_header("Cache-Control", "no-cache");
    // The ending arrives as an int and is cast back to ScriptedAnswer::Ending here and inside the
    // providers.
    if (static_cast<ScriptedAnswer::Ending>(ending) == ScriptedAnswer::Ending::drop) {
        // A dropped connection must look dropped: the answer announces its
        // whole length and the connection closes halfway. (Closing a chunked
        // answer early may still end it with a clean last chunk.)
        std::size_t total = 0;
        for (const auto& piece : *shared)
            total += piece.size();
        res.set_content_provider(
            total, "text/event-stream",
            [this, shared, delayMs, stopping](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                // The provider writes its half in one call; returning false on any later offset
                // stops the HTTP layer from asking for the rest.
                if (offset > 0)
                    return false;
                const auto& pieces = *shared;
                // Worked case: seven pieces announce the length of all seven, but only pieces 0–2
                // (7 / 2 = 3) are written before the connection closes.
                for (std::size_t i = 0; i < pieces.size() / 2; ++i) {
                    if (*stopping || !sink.write(pieces[i].data(), pieces[i].size()))
                        return false;
                    if (delayMs > 0)
                        pause(delayMs);
                }
                pause(100);
                return false;
            });
        return;
    }
    res.set_chunked_content_provider(
        // Exactly this type: the HTTP layer would gzip anything else that
        // starts with text/, and a compressor holds pieces back.
        "text/event-stream", [this, shared, ending, delayMs, stopping](std::size_t, httplib::DataSink& sink) {
            const auto& pieces = *shared;
            const auto end = static_cast<ScriptedAnswer::Ending>(ending);
            // Worked case: five pieces with stall or drop send pieces 0 and 1 (5 / 2 = 2);
            // complete sends all five.
            const std::size_t stopAt = end == ScriptedAnswer::Ending::complete ? pieces.size() : pieces.size() / 2;
            for (std::size_t i = 0; i < stopAt; ++i) {
                if (*stopping)
                    return false;
                if (!sink.write(pieces[i].data(), pieces[i].size()))
                    return false;
                if (delayMs > 0)
                    pause(delayMs);
            }
            if (end == ScriptedAnswer::Ending::drop) {
                // Let the pieces arrive on their own before the connection
                // closes mid-answer.
                pause(100);
                return false;
            }
            if (end == ScriptedAnswer::Ending::stall) {
                // Sends nothing more until the client gives up or the service stops.
                pause(180000);
                return false;
            }
            // Only the complete ending reaches done(), which writes the final chunk; returning
            // false on the other paths aborts the answer instead.
            sink.done();
            return true;
        });
}

void DemoService::handleTranscription(const httplib::Request& req, httplib::Response& res)
{
    recordBody(req);
    if (!authorize(req, res))
        return;
    auto refuse = [&res](const std::string& message) {
        res.status = 400;
        res.set_content(openAiError(message, "invalid_request_error", "invalid_form"), "application/json");
    };
    // The checks run in a fixed order and the first that fails answers 400, so a form missing both
    // file and model reports the file.
    if (!req.is_multipart_form_data())
        return refuse("The request must be a multipart form (multipart/form-data).");
    if (!req.has_file("file") || req.get_file_value("file").filename.empty())
        return refuse("'file' is a required property.");
    if (req.get_file_value("file").content.empty())
        return refuse("The audio file is empty.");
    if (!req.has_file("model") || req.get_file_value("model").content.empty())
        return refuse("'model' is a required property.");
    // When response_format is absent, the answer is JSON; "verbose_json" gets the same object with
    // only "text".
    const std::string format =
        req.has_file("response_format") ? req.get_file_value("response_format").content : std::string("json");
    // A scripted "recording" (a file that starts with "#transcript:") is
    // answered with the rest of the file, so tests choose what is heard.
    const std::string& audio = req.get_file_value("file").content;
    const std::string scripted = "#transcript:";
    // Only a file that begins with the prefix is scripted; "#transcript:hello" is heard as
    // "hello", and any other audio gets the fixed demo text.
    const std::string text = audio.rfind(scripted, 0) == 0 ? audio.substr(scripted.size()) : transcriptionText();
    if (format == "text") {
        res.set_content(text, "text/plain; charset=utf-8");
        return;
    }
    if (format != "json" && format != "verbose_json")
        return refuse("Unsupported response_format '" + format + "'.");
    res.set_content(nlohmann::json{{"text", text}}.dump(), "application/json");
}

bool DemoService::authorize(const httplib::Request& req, httplib::Response& res)
{
    const std::string auth = req.get_header_value("Authorization");
    const std::string prefix = "Bearer ";
    // The prefix is case-sensitive, and "Bearer " with nothing after it counts as no key. Every
    // non-empty key except "bad-key" is accepted.
    const bool hasBearer = auth.rfind(prefix, 0) == 0 && auth.size() > prefix.size();
    const std::string key = hasBearer ? auth.substr(prefix.size()) : std::string();
    if (hasBearer && key != "bad-key")
        return true;
    res.status = 401;
    res.set_content(
        openAiError(hasBearer ? "Incorrect API key provided: " + key + "." : "You didn't provide an API key.",
                    "invalid_request_error", "invalid_api_key"),
        "application/json");
    return false;
}

void DemoService::record(const httplib::Request& req)
{
    RecordedRequest r;
    r.method = req.method;
    r.path = req.path;
    for (const auto& [name, value] : req.headers)
        r.headers.emplace_back(name, value);
    r.body = req.body;
    std::lock_guard lock(m_mutex);
    // Non-GET requests with no body yet are remembered by their address and their index in the
    // log, so recordBody can fill the body in once the handler has read it.
    if (r.body.empty() && req.method != "GET")
        m_unreadBodies[&req] = m_requests.size();
    m_requests.push_back(std::move(r));
}

void DemoService::recordBody(const httplib::Request& req)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_unreadBodies.find(&req);
    if (it == m_unreadBodies.end())
        return;
    // The index is checked against the list size, and the entry is erased, so each body is filled
    // in at most once.
    if (it->second < m_requests.size())
        m_requests[it->second].body = req.body;
    m_unreadBodies.erase(it);
}

std::vector<DemoService::RecordedRequest> DemoService::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void DemoService::clearRequests()
{
    std::lock_guard lock(m_mutex);
    // Both are cleared together, so no pending body can point into the new, empty log.
    m_requests.clear();
    m_unreadBodies.clear();
}

nlohmann::json DemoService::requestsJson() const
{
    nlohmann::json out = nlohmann::json::array();
    for (const auto& r : requests()) {
        nlohmann::json headers = nlohmann::json::object();
        for (const auto& [name, value] : r.headers)
            headers[name] = isValidUtf8(value) ? value : std::string();
        nlohmann::json entry = {{"method", r.method}, {"path", r.path}, {"headers", headers}};
        if (isValidUtf8(r.body)) {
            entry["body"] = r.body;
        } else {
            entry["body"] = QByteArray::fromStdString(r.body).toBase64().toStdString();
            entry["bodyEncoding"] = "base64";
        }
        out.push_back(std::move(entry));
    }
    return out;
}

bool DemoService::start()
{
    // A second start() while the listener thread runs does nothing and reports success.
    if (m_thread.joinable())
        return true;
    *m_stopping = false;
    if (m_options.port == 0) {
        // Port 0 in the options lets the system pick a free port; m_port holds the chosen one for
        // baseUrl().
        m_port = m_server->bind_to_any_port("127.0.0.1");
        if (m_port <= 0)
            return false;
    } else {
        if (!m_server->bind_to_port("127.0.0.1", m_options.port))
            return false;
        m_port = m_options.port;
    }
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // Waits up to about five seconds (5000 sleeps of 1 ms) for the listener to run, and reports
    // whether it did.
    for (int i = 0; i < 5000 && !m_server->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return m_server->is_running();
}

void DemoService::stop()
{
    // Streams that stall or pace themselves notice this and end.
    *m_stopping = true;
    // The flag is set before the server stops, so streams that are still pacing or stalling return
    // and the listener thread can be joined.
    if (m_server)
        m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
}

std::string DemoService::baseUrl() const
{
    return "http://127.0.0.1:" + std::to_string(m_port);
}

}  // namespace quorvel::demo
