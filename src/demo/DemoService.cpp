#include "demo/DemoService.h"

#include <httplib.h>

#include <QByteArray>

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
        int len = 0;
        unsigned cp = 0;
        if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; }
        else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; }
        else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; }
        else return false;
        if (i + std::size_t(len) > n)
            return false;
        for (int k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += std::size_t(len);
    }
    return true;
}

std::string openAiError(const std::string& message, const std::string& type, const std::string& code)
{
    nlohmann::json body = {{"error", {{"message", message}, {"type", type}, {"param", nullptr}, {"code", code}}}};
    return body.dump();
}
}  // namespace

DemoService::DemoService() : DemoService(Options{}) {}

DemoService::DemoService(Options options) : m_options(std::move(options)), m_server(std::make_unique<httplib::Server>())
{
    installRoutes();
}

DemoService::~DemoService()
{
    stop();
}

std::vector<std::string> DemoService::modelIds()
{
    return {"gpt-4.1", "gpt-4.1-mini", "o4-mini", "demo-reasoner"};
}

void DemoService::installRoutes()
{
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

    m_server->Get("/debug/requests", [this](const httplib::Request&, httplib::Response& res) {
        res.set_content(requestsJson().dump(), "application/json");
    });
}

bool DemoService::authorize(const httplib::Request& req, httplib::Response& res)
{
    const std::string auth = req.get_header_value("Authorization");
    const std::string prefix = "Bearer ";
    const bool hasBearer = auth.rfind(prefix, 0) == 0 && auth.size() > prefix.size();
    const std::string key = hasBearer ? auth.substr(prefix.size()) : std::string();
    if (hasBearer && key != "bad-key")
        return true;
    res.status = 401;
    res.set_content(openAiError(hasBearer ? "Incorrect API key provided: " + key + "."
                                          : "You didn't provide an API key.",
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
    m_requests.push_back(std::move(r));
}

std::vector<DemoService::RecordedRequest> DemoService::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void DemoService::clearRequests()
{
    std::lock_guard lock(m_mutex);
    m_requests.clear();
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
    if (m_thread.joinable())
        return true;
    if (m_options.port == 0) {
        m_port = m_server->bind_to_any_port("127.0.0.1");
        if (m_port <= 0)
            return false;
    } else {
        if (!m_server->bind_to_port("127.0.0.1", m_options.port))
            return false;
        m_port = m_options.port;
    }
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    for (int i = 0; i < 5000 && !m_server->is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return m_server->is_running();
}

void DemoService::stop()
{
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
