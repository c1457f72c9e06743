#pragma once

#include <QString>

#include <optional>

namespace quorvel {
struct Chat;
}

namespace quorvel::tool {

// Stores a conversation in the saved conversations (dbPath, or the app's),
// exactly as the app does; says why on stderr and returns false on failure.
bool saveToHistory(const Chat& chat, const std::optional<QString>& dbPath);

}  // namespace quorvel::tool
