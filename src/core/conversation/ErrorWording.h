#pragma once

#include "client/ClientError.h"

#include <QString>

#include <optional>

namespace quorvel {

// Turns a failed generation into the one sentence shown on the answer, and
// tells whether the request itself was rejected or the key was refused.
// Every function takes the client's error value, or nullopt for a failure
// that did not come from the client (such as having no client at all).
class ErrorWording {
public:
    static QString formatUserFriendlyError(const std::optional<ClientError>& error);
    // A status error 400 to 499 other than 401: sending it again unchanged will not help.
    static bool isRequestError(const std::optional<ClientError>& error);
    // A status error 401, or a decoded service error with code "invalid_api_key".
    static bool isAuthenticationError(const std::optional<ClientError>& error);
};

}  // namespace quorvel
