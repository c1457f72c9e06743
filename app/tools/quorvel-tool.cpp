// quorvel-tool: a scriptable front door to the core. Each command lives in
// tools/tool/ and registers itself by name.
#include "tool/ToolCommand.h"

#include <QGuiApplication>

#include <iostream>

namespace {
// The tool's output is its contract: Qt's own warnings (a missing runtime
// folder, font notes) must not mix into it.
void quietMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::cerr << message.toStdString() << "\n";
}
}  // namespace

int main(int argc, char** argv)
{
    qInstallMessageHandler(quietMessages);
    // Commands that draw use the offscreen platform; the others need no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("quorvel"));

    QStringList args = app.arguments();
    args.removeFirst();
    const auto& commands = quorvel::tool::ToolCommand::all();
    if (args.isEmpty() || args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h")) {
        std::ostream& out = args.isEmpty() ? std::cerr : std::cout;
        out << "usage: quorvel-tool COMMAND [OPTIONS] [ARGS]\ncommands:\n";
        for (const auto& [name, entry] : commands)
            out << "  " << entry.first << "\n";
        out << "HOST (--api-host), as the app takes it: a bare host, with or without scheme and port,\n"
               "gets /v1; an address with a path is the base as written (a trailing / dropped).\n"
               "mcp conformance URL is the client the MCP conformance suite runs: it starts the server at URL,\n"
               "calls each tool it lists and accepts its forms with their defaults (scenario from\n"
               "MCP_CONFORMANCE_SCENARIO).\n";
        return args.isEmpty() ? quorvel::tool::kUsage : 0;
    }
    const std::string name = args.takeFirst().toStdString();
    const auto it = commands.find(name);
    if (it == commands.end())
        return quorvel::tool::usageError(QStringLiteral("unknown command '%1'").arg(QString::fromStdString(name)));
    return it->second.second(args);
}
