#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace quorvel {

// The answer protocol a service speaks. `automatic` tries the Responses API
// first and turns to Chat Completions when the service has no Responses
// endpoint.
enum class ServiceProtocol { responses, chatCompletions, automatic };

// "responses", "chat-completions" or "auto": the form preference files and
// command lines use.
QString serviceProtocolName(ServiceProtocol protocol);
std::optional<ServiceProtocol> serviceProtocolFromName(QStringView name);

}  // namespace quorvel
