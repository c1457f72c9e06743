// Calls one tool of a stdio tool server through the app's own client and
// prints what quorvel-tool mcp does not show: the progress notifications the
// call received and the server's log (its standard error, its logging
// notifications), for the end-to-end tests against servers not of ours.
//
//   quorvel-test-tool-client TOOL JSON COMMAND [ARGUMENT]...
//
// Prints one JSON object: {"result": ... | "failure": sentence, "progress":
// [[progress, total], ...], "log": [line, ...]}. Exits 0 when the tool
// answered, 1 otherwise.
#include "platform/SystemClock.h"
#include "tools/StdioToolTransport.h"
#include "tools/ToolServer.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

using namespace quorvel;
using nlohmann::json;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 4) {
        std::fputs("usage: quorvel-test-tool-client TOOL JSON COMMAND [ARGUMENT]...\n", stderr);
        return 2;
    }
    const QString tool = QString::fromLocal8Bit(argv[1]);
    const json arguments = json::parse(argv[2], nullptr, false);
    if (!arguments.is_object()) {
        std::fputs("quorvel-test-tool-client: the arguments must be one JSON object\n", stderr);
        return 2;
    }
    SystemClock clock;
    StdioToolTransport::Options options;
    options.command = QString::fromLocal8Bit(argv[3]);
    for (int i = 4; i < argc; ++i)
        options.arguments << QString::fromLocal8Bit(argv[i]);
    ToolServer server(
        ToolServerSettings{QStringLiteral("test")},
        [&] { return std::make_unique<StdioToolTransport>(options, clock); }, clock);

    json out = {{"progress", json::array()}};
    bool called = false;
    bool answered = false;
    const auto finish = [&] {
        json log = json::array();
        for (const QString& line : server.log())
            log.push_back(line.toStdString());
        out["log"] = log;
        std::puts(out.dump(-1, ' ', false, json::error_handler_t::replace).c_str());
        std::fflush(stdout);
        QCoreApplication::exit(answered ? 0 : 1);
    };
    QObject::connect(&server, &ToolServer::stateChanged, &app, [&] {
        const auto kind = server.state().kind;
        if (kind == ToolServerState::Kind::starting)
            return;
        if (kind != ToolServerState::Kind::ready) {
            if (!out.contains("result") && !out.contains("failure")) {
                out["failure"] = server.state().description().toStdString();
                finish();
            }
            return;
        }
        // Ready again after the server's tools changed: the call is made already.
        if (called)
            return;
        called = true;
        server.callTool(
            tool, arguments,
            [&](const ToolServer::CallOutcome& outcome) {
                answered = outcome.result.has_value();
                if (answered)
                    out["result"] = outcome.result->toJson();
                else
                    out["failure"] = outcome.failure.toStdString();
                finish();
            },
            [&](const JsonRpcSession::Progress& progress) {
                out["progress"].push_back(
                    {progress.progress, progress.total ? json(*progress.total) : json()});
            });
    });
    server.start();
    return app.exec();
}
