#pragma once

#include <QString>

#include <chrono>

namespace quorvel {

// What a tool server's client needs to know besides its transport.
struct ToolServerSettings {
    QString name;
    // A cold `npx` start on a busy machine is slow.
    std::chrono::milliseconds initializeTimeout = std::chrono::seconds(30);
    std::chrono::milliseconds callTimeout = std::chrono::seconds(60);
    // Other requests (listing tools, ping).
    std::chrono::milliseconds requestTimeout = std::chrono::seconds(30);
};

}  // namespace quorvel
