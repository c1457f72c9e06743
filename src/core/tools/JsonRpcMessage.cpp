/*
 * Builds JsonRpcMessage values of each kind and writes one out as its JSON-RPC 2.0 object. Each
 * factory sets the kind and only the fields that kind uses, leaving the rest at their defaults.
 * toJson writes only the members that belong to the message's kind, so leftover fields never reach
 * the wire.
 */
#include "tools/JsonRpcMessage.h"

namespace quorvel {

JsonRpcMessage JsonRpcMessage::request(nlohmann::json id, std::string method, nlohmann::json params)
{
    JsonRpcMessage m;
    m.kind = Kind::request;
    m.id = std::move(id);
    m.method = std::move(method);
    m.params = std::move(params);
    return m;
}

JsonRpcMessage JsonRpcMessage::notification(std::string method, nlohmann::json params)
{
    JsonRpcMessage m;
    m.kind = Kind::notification;
    m.method = std::move(method);
    m.params = std::move(params);
    return m;
}

JsonRpcMessage JsonRpcMessage::resultFor(nlohmann::json id, nlohmann::json result)
{
    JsonRpcMessage m;
    m.kind = Kind::result;
    m.id = std::move(id);
    m.result = std::move(result);
    return m;
}

JsonRpcMessage JsonRpcMessage::errorFor(nlohmann::json id, int code, std::string message)
{
    JsonRpcMessage m;
    m.kind = Kind::error;
    m.id = std::move(id);
    m.errorCode = code;
    m.errorMessage = std::move(message);
    return m;
}

nlohmann::json JsonRpcMessage::toJson() const
{
    nlohmann::json j = nlohmann::json::object();
    j["jsonrpc"] = "2.0";
    // Requests and notifications share the method and params layout, and only a request carries an
    // id. Null params are left out instead of written as null.
    if (kind == Kind::request || kind == Kind::notification) {
        if (kind == Kind::request)
            j["id"] = id;
        j["method"] = method;
        if (!params.is_null())
            j["params"] = params;
    } else if (kind == Kind::result) {
        j["id"] = id;
        j["result"] = result;
    } else {
        // The error branch writes id even when it is null, for an error about a request that could
        // not be read.
        j["id"] = id;
        // code and message are always written; data only when it was set.
        nlohmann::json error = {{"code", errorCode}, {"message", errorMessage}};
        if (!errorData.is_null())
            error["data"] = errorData;
        j["error"] = std::move(error);
    }
    return j;
}

}  // namespace quorvel
