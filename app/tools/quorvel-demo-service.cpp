// quorvel-demo-service: the local model service as a standalone program.
#include "demo/DemoService.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include <unistd.h>

namespace {
// Set only by the signal handler and polled by the main loop; a volatile sig_atomic_t is the one
// type a handler can write and the loop can see without further synchronisation.
volatile std::sig_atomic_t g_stop = 0;
void onSignal(int)
{
    g_stop = 1;
}

// Shared by every error message and by --help, so the two never drift apart.
const char* const kUsage = "quorvel-demo-service [--port N] [--replay FILE.sse] [--delay-ms D] "
                           "[--protocol responses|chat-completions|both]";

// Returns 2 so that a caller can write "return usage(...)" and end main with the usage exit status
// in one step.
int usage(const char* message)
{
    std::cerr << "quorvel-demo-service: " << message << "\n"
              << "usage: " << kUsage << "\n";
    return 2;
}

// Accepts only a whole decimal number within [min, max]: "80x" fails on the trailing 'x', "" fails
// because nothing was read, "70000" fails the range for a port. errno is cleared first so that an
// ERANGE left by an earlier call is not mistaken for this one. out is left untouched on failure.
bool parseInt(const char* text, int min, int max, int& out)
{
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < min || v > max)
        return false;
    out = int(v);
    return true;
}
}  // namespace

int main(int argc, char** argv)
{
    quorvel::demo::DemoService::Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the value after an option and advances i past it. A lambda cannot return from
        // main, so a missing value exits with status 2 directly.
        auto next = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                usage((std::string(name) + " needs a value").c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--port") {
            if (!parseInt(next("--port"), 0, 65535, options.port))
                return usage("--port takes a number from 0 to 65535");
        } else if (arg == "--replay") {
            options.replayFile = next("--replay");
            // The replay file is opened only to prove it is readable, so a bad path is reported
            // before the service starts listening.
            if (FILE* f = std::fopen(options.replayFile.c_str(), "rb"))
                std::fclose(f);
            else
                return usage(("cannot read " + options.replayFile).c_str());
        } else if (arg == "--delay-ms") {
            if (!parseInt(next("--delay-ms"), 0, 600000, options.delayMs))
                return usage("--delay-ms takes a number of milliseconds");
        } else if (arg == "--protocol") {
            const std::string protocol = next("--protocol");
            using Protocol = quorvel::demo::DemoService::Protocol;
            if (protocol == "responses")
                options.protocol = Protocol::responses;
            else if (protocol == "chat-completions")
                options.protocol = Protocol::chatCompletions;
            else if (protocol == "both")
                options.protocol = Protocol::both;
            else
                return usage("--protocol takes responses, chat-completions or both");
        } else if (arg == "-h" || arg == "--help") {
            std::cout << "usage: " << kUsage << "\n";
            return 0;
        } else {
            return usage(("unknown argument " + arg).c_str());
        }
    }

    quorvel::demo::DemoService service(options);
    // A failed start exits with 1, which keeps it apart from the usage errors that exit with 2.
    if (!service.start()) {
        std::cerr << "quorvel-demo-service: cannot listen on 127.0.0.1:" << options.port << "\n";
        return 1;
    }
    // Both signals only set the flag; the loop below notices within 100 ms and stops the service
    // before exiting with 0.
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::printf("listening on %s\n", service.baseUrl().c_str());
    // Flushed at once because stdout is fully buffered when it is a pipe, and a parent process
    // waiting for the address would otherwise not see it.
    std::fflush(stdout);
    while (!g_stop)
        ::usleep(100 * 1000);
    service.stop();
    return 0;
}
