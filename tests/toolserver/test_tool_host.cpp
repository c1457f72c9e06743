// Starts a tool server the way the app does and then waits to be killed:
// the tests kill this process and check that the server does not outlive it.
// Prints the server's process id once it runs.
#include "platform/SystemClock.h"
#include "tools/StdioToolTransport.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    quorvel::SystemClock clock;
    quorvel::StdioToolTransport::Options options;
    options.command = QString::fromLocal8Bit(argv[1]);
    for (int i = 2; i < argc; ++i)
        options.arguments << QString::fromLocal8Bit(argv[i]);
    quorvel::StdioToolTransport transport(options, clock);
    QObject::connect(&transport, &quorvel::ToolTransport::opened, [&transport] {
        std::printf("%lld\n", static_cast<long long>(transport.processId()));
        std::fflush(stdout);
    });
    QObject::connect(&transport, &quorvel::ToolTransport::closed, &app, [] { QCoreApplication::exit(1); });
    transport.start();
    return app.exec();
}
