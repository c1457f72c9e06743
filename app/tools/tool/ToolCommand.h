#pragma once

#include <QByteArray>
#include <QEventLoop>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <string>

namespace quorvel::tool {

// Exit statuses of the tool.
enum Exit { kSuccess = 0, kFailure = 1, kUsage = 2, kAnswerFailed = 3 };

using CommandFunction = std::function<int(const QStringList& args)>;

// Commands register themselves by name from their own files.
class ToolCommand {
public:
    ToolCommand(const char* name, const char* usage, CommandFunction run);
    static const std::map<std::string, std::pair<std::string, CommandFunction>>& all();
};

#define QUORVEL_TOOL_COMMAND(var, name, usage, fn)                                                                     \
    static const ::quorvel::tool::ToolCommand var##_registration(name, usage, fn)

// Helpers every command uses.
QByteArray readStdin();
QByteArray readInput(const QStringList& positional);  // named file or stdin
void writeStdout(const QByteArray& bytes);
void writeJson(const nlohmann::ordered_json& value);      // one value, compact, newline
void writeJsonLine(const nlohmann::ordered_json& value);  // JSON lines form
int usageError(const QString& message);
int failure(const std::string& description);  // {"error": ...} and exit 1
// Parses a JSON document from bytes; nullopt and a usage message on failure.
std::optional<nlohmann::ordered_json> parseJsonInput(const QByteArray& bytes, std::string* error);
// "--chunks 1,7,16384": the piece sizes to feed input in, or empty for one piece.
bool parseChunkSizes(const QString& text, std::vector<int>& sizes);
// Cuts bytes into consecutive pieces of the given sizes, repeating the list.
std::vector<QByteArray> cutIntoPieces(const QByteArray& bytes, const std::vector<int>& sizes);

// Sleeps in the event loop until `done` holds or `timeoutMs` has passed,
// looking again each time `sender` emits `signal`; an idle wait costs no CPU.
// Returns done().
template <typename Sender, typename Signal>
bool waitFor(const Sender* sender, Signal signal, const std::function<bool()>& done, int timeoutMs)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(sender, signal, &loop, [&] {
        if (done())
            loop.quit();
    });
    limit.start(timeoutMs);
    loop.exec();
    return done();
}

// Takes "--name value" from args (removing both); empty optional when absent.
std::optional<QString> takeOption(QStringList& args, const QString& name, bool* missingValue);
bool takeFlag(QStringList& args, const QString& name);

}  // namespace quorvel::tool
