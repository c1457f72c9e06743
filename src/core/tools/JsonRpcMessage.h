#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace quorvel {

// One JSON-RPC 2.0 message as it travels between us and a tool server.
// Identifiers are kept as JSON (an integer or a string) because a server may
// choose either for the requests it sends us and expects them back unchanged.
struct JsonRpcMessage {
    enum class Kind { request, notification, result, error };

    Kind kind = Kind::notification;
    // Integer or string; null only on an error about a request nobody could read.
    nlohmann::json id;
    std::string method;
    // An object or an array; null when the message has none.
    nlohmann::json params;
    nlohmann::json result;
    int errorCode = 0;
    std::string errorMessage;
    nlohmann::json errorData;

    static JsonRpcMessage request(nlohmann::json id, std::string method, nlohmann::json params);
    static JsonRpcMessage notification(std::string method, nlohmann::json params);
    static JsonRpcMessage resultFor(nlohmann::json id, nlohmann::json result);
    static JsonRpcMessage errorFor(nlohmann::json id, int code, std::string message);

    // The wire form: one compact JSON object, no line ending.
    nlohmann::json toJson() const;

    bool operator==(const JsonRpcMessage&) const = default;
};

// The error codes JSON-RPC reserves, and the ones the protocol adds.
namespace JsonRpcErrorCode {
inline constexpr int parseError = -32700;
inline constexpr int invalidRequest = -32600;
inline constexpr int methodNotFound = -32601;
inline constexpr int invalidParams = -32602;
inline constexpr int internalError = -32603;
}  // namespace JsonRpcErrorCode

}  // namespace quorvel
