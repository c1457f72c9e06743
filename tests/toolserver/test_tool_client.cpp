// Calls one tool of a stdio tool server through the app's own client and
// prints what quorvel-tool mcp does not show: the progress notifications the
// call received and the server's log (its standard error, its logging
// notifications), for the end-to-end tests against servers not of ours.
//
//   quorvel-test-tool-client [--accept JSON] [--until-log TEXT] TOOL JSON COMMAND [ARGUMENT]...
//
// Forms the server asks for are declined, or with --accept filled in with
// those values (the form's defaults for the rest) and accepted. With
// --until-log it waits after the answer (30 s at most) for a log line holding
// TEXT, as what a server logs may come after its answer. Prints one
// JSON object: {"result": ... | "failure": sentence, "progress": [[progress,
// total], ...], "forms": [sentence the form gave back, or "" when the answer
// went out, ...], "log": [line, ...]}. Exits 0 when the tool answered, 1
// otherwise.
#include "platform/SystemClock.h"
#include "tools/StdioToolTransport.h"
#include "tools/ToolServer.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <set>

using namespace quorvel;
using nlohmann::json;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int first = 1;
    std::optional<json> accept;
    QString untilLog;
    while (argc > first + 1 && (std::string(argv[first]) == "--accept" || std::string(argv[first]) == "--until-log")) {
        if (std::string(argv[first]) == "--accept")
            accept = json::parse(argv[first + 1], nullptr, false);
        else
            untilLog = QString::fromLocal8Bit(argv[first + 1]);
        first += 2;
    }
    if (argc < first + 3) {
        std::fputs(
            "usage: quorvel-test-tool-client [--accept JSON] [--until-log TEXT] TOOL JSON COMMAND [ARGUMENT]...\n",
            stderr);
        return 2;
    }
    const QString tool = QString::fromLocal8Bit(argv[first]);
    const json arguments = json::parse(argv[first + 1], nullptr, false);
    if (!arguments.is_object() || (accept && !accept->is_object())) {
        std::fputs("quorvel-test-tool-client: the arguments must be JSON objects\n", stderr);
        return 2;
    }
    SystemClock clock;
    StdioToolTransport::Options options;
    options.command = QString::fromLocal8Bit(argv[first + 2]);
    for (int i = first + 3; i < argc; ++i)
        options.arguments << QString::fromLocal8Bit(argv[i]);
    ToolServer server(
        ToolServerSettings{QStringLiteral("test")},
        [&] { return std::make_unique<StdioToolTransport>(options, clock); }, clock);

    json out = {{"progress", json::array()}, {"forms", json::array()}};
    // Answering a form changes the list of forms: each is answered once.
    std::set<int> answeredForms;
    QObject::connect(&server, &ToolServer::elicitationsChanged, &app, [&] {
        for (const auto& form : server.elicitations()) {
            if (!answeredForms.insert(form.key).second)
                continue;
            QString problem;
            if (accept)
                problem = server.answerElicitation(form.key, ToolServer::ElicitationAction::accept, *accept);
            out["forms"].push_back(problem.toStdString());
            // A form that takes no answer from us cannot stay open.
            if (!problem.isEmpty() || !accept)
                server.answerElicitation(form.key, ToolServer::ElicitationAction::decline);
        }
    });
    bool called = false;
    bool answered = false;
    bool finished = false;
    const auto finish = [&] {
        if (finished)
            return;
        finished = true;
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
                const auto logged = [&] {
                    return untilLog.isEmpty() ||
                           std::any_of(server.log().cbegin(), server.log().cend(),
                                       [&](const QString& line) { return line.contains(untilLog); });
                };
                if (!answered || logged()) {
                    finish();
                    return;
                }
                QObject::connect(&server, &ToolServer::logChanged, &app, [logged, &finish] {
                    if (logged())
                        finish();
                });
                QTimer::singleShot(30000, &app, finish);
            },
            [&](const JsonRpcSession::Progress& progress) {
                out["progress"].push_back({progress.progress, progress.total ? json(*progress.total) : json()});
            });
    });
    server.start();
    return app.exec();
}
