#pragma once

#include "tools/ToolTransport.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <vector>

namespace quorvel::test {

// A transport whose server is the test: what the client sends is kept (and
// may be answered by a script), what the server says is pushed in.
class MemoryTransport final : public ToolTransport {
public:
    std::vector<nlohmann::json> sent;
    // Runs for every message the client sends.
    std::function<void(const nlohmann::json&)> script;
    bool started = false;
    bool closeAsked = false;

    void start() override
    {
        started = true;
        emit opened();
    }
    void send(const QByteArray& message) override
    {
        sent.push_back(nlohmann::json::parse(message.toStdString()));
        if (script)
            script(sent.back());
    }
    void close() override
    {
        closeAsked = true;
        emit closed(Ending{std::nullopt, QString(), true});
    }

    void serverSays(const nlohmann::json& message) { emit messageReceived(QByteArray::fromStdString(message.dump())); }
    // Bytes as they are: a json would sort the keys.
    void serverSaysRaw(const char* message) { emit messageReceived(QByteArray(message)); }
    void exit(int code) { emit closed(Ending{code, QString(), false}); }

    // The messages sent with this method.
    std::vector<nlohmann::json> sentWith(const std::string& method) const
    {
        std::vector<nlohmann::json> found;
        for (const auto& m : sent) {
            if (m.value("method", "") == method)
                found.push_back(m);
        }
        return found;
    }
};

}  // namespace quorvel::test
