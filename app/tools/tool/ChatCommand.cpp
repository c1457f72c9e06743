// quorvel-tool chat: the real conversation controller, headless.
#include "tool/HistoryCommand.h"
#include "tool/ServiceOptions.h"
#include "tool/ToolCommand.h"

#include "config/AppConfig.h"
#include "config/SettingsManager.h"
#include "conversation/ChatViewModel.h"

#include <QTemporaryDir>

#include <cstdio>
#include <iostream>
#include <string>

namespace quorvel::tool {
namespace {

constexpr int kModelListWaitMs = 20000;
constexpr int kTitleWaitMs = 60000;

const char* const kChatUsage = "chat [--prefs FILE] [--service NAME | --api-host HOST] [--key KEY] "
                               "[--protocol responses|chat-completions|auto] [--model ID] [--web-search] "
                               "[--timeout-ms MS] [--keep-going] [--json] [--save [--db FILE]] PROMPT...";

std::string dumped(const Json& value)
{
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Writes the conversation as one JSON line, the same bytes as writing
// Json(chat), but a message at a time: a long conversation is never held
// as one whole document and one whole string besides itself.
void writeChatJson(const Chat& chat)
{
    Chat shell = chat;
    shell.messages.clear();
    const std::string outer = dumped(Json(shell));
    // Inside a string a quote is escaped, so this is the key and nothing else.
    const std::string emptyList = "\"messages\":[]";
    const std::size_t at = outer.find(emptyList);
    if (at == std::string::npos) {
        writeJson(Json(chat));
        return;
    }
    const std::size_t listStart = at + emptyList.size() - 1;  // before "]"
    std::fwrite(outer.data(), 1, listStart, stdout);
    for (qsizetype i = 0; i < chat.messages.size(); ++i) {
        if (i > 0)
            std::fputc(',', stdout);
        const std::string message = dumped(Json(chat.messages[i]));
        std::fwrite(message.data(), 1, message.size(), stdout);
    }
    std::fwrite(outer.data() + listStart, 1, outer.size() - listStart, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

int run(const QStringList& argsIn)
{
    QStringList args = argsIn;
    ServiceOptions service;
    if (const auto error = service.take(args, "chat"))
        return usageError(*error);
    if (const auto error = service.takeProtocol(args, "chat"))
        return usageError(*error);
    if (const auto error = service.takeService(args, "chat"))
        return usageError(*error);
    bool missing = false;
    const auto model = takeOption(args, "--model", &missing);
    if (missing)
        return usageError("chat: --model needs a model id");
    const auto timeout = takeOption(args, "--timeout-ms", &missing);
    int timeoutMs = int(AppConfig::kDefaultRequestTimeoutSeconds * 1000);
    if (missing || (timeout && ((timeoutMs = timeout->toInt()) <= 0)))
        return usageError("chat: --timeout-ms needs a positive number of milliseconds");
    const bool webSearch = takeFlag(args, "--web-search");
    const bool keepGoing = takeFlag(args, "--keep-going");
    const bool json = takeFlag(args, "--json");
    const bool save = takeFlag(args, "--save");
    const auto db = takeOption(args, "--db", &missing);
    if (missing || (db && !save))
        return usageError("chat: --db needs a file and goes with --save");
    for (const QString& a : args)
        if (a.startsWith("--"))
            return usageError("chat: unknown option " + a);
    if (args.isEmpty())
        return usageError(QString("chat: expected ") + kChatUsage);

    QTemporaryDir scratch;
    QString serviceError;
    if (!service.apply(scratch, timeoutMs / 1000.0, &serviceError))
        return usageError("chat: " + serviceError);
    AppConfig& config = AppConfig::shared();
    // The service's key may still be on its way from the keyring.
    waitFor(
        &config.keys(), &ServiceKeys::locationChanged,
        [&] { return !config.isLookingForKey(config.currentServiceId()); },
        int(ServiceKeys::kKeyringTimeout.count()) + 1000);
    // Without --model the first prompt asks for a model the service offers.
    if (!model)
        waitFor(
            &config, &AppConfig::fetchesInFlightChanged, [&] { return config.fetchesInFlight() == 0; },
            std::min(timeoutMs, kModelListWaitMs));

    ChatViewModel controller;
    if (model) {
        ModelType chosen = ModelType::fromServiceId(*model);
        for (const auto& m : config.availableModels())
            if (m.id == *model)
                chosen = m;
        controller.changeModel(chosen, true);
    }
    controller.setIsWebSearchEnabled(webSearch);

    QString printed;
    QObject::connect(&controller, &ChatViewModel::currentChatChanged, [&] {
        const auto& messages = controller.messages();
        if (messages.isEmpty() || messages.last().role != MessageRole::assistant)
            return;
        const QString& content = messages.last().content;
        // Citations are rewritten in place; print only what extends the text.
        if (content.startsWith(printed) && content.size() > printed.size()) {
            std::cout << content.mid(printed.size()).toStdString() << std::flush;
            printed = content;
        }
    });
    QObject::connect(&controller, &ChatViewModel::thinkingSummaryChanged, [&] {
        if (!controller.thinkingSummary().isEmpty())
            std::cerr << "[thinking] " << controller.thinkingSummary().toStdString() << std::endl;
    });
    QObject::connect(&controller, &ChatViewModel::webSearchSummaryChanged, [&] {
        if (!controller.webSearchSummary().isEmpty())
            std::cerr << "[web] " << controller.webSearchSummary().toStdString() << std::endl;
    });

    int status = kSuccess;
    for (const QString& prompt : args) {
        printed.clear();
        controller.sendMessage(prompt);
        // The client's time-out ends a stalled answer; this only guards
        // against an answer that keeps trickling in for ever.
        waitFor(
            &controller, &ChatViewModel::isLoadingChanged, [&] { return !controller.isLoading(); },
            std::max(10 * 60 * 1000, 2 * timeoutMs));
        if (controller.isLoading())
            controller.cancelGeneration();
        const auto& messages = controller.messages();
        if (!messages.isEmpty()) {
            const Message& last = messages.last();
            if (last.content.size() > printed.size() && last.content.startsWith(printed))
                std::cout << last.content.mid(printed.size()).toStdString();
            std::cout << std::endl;
            if (last.streamError) {
                std::cerr << last.streamError->toStdString() << std::endl;
                status = kAnswerFailed;
                if (!keepGoing)
                    break;
            }
        }
    }
    if (json || save) {
        // Only a title request the controller really queued is waited for.
        waitFor(
            &controller, &ChatViewModel::titleRequestFinished, [&] { return controller.titleRequestsInFlight() == 0; },
            kTitleWaitMs);
        if (const auto& current = controller.currentChat()) {
            if (json)
                writeChatJson(*current);
            // Stored as the app stores it: the conversation once its answers and title are in.
            if (save && !saveToHistory(*current, db) && status == kSuccess)
                status = kFailure;
        }
    }
    return status;
}

}  // namespace

QUORVEL_TOOL_COMMAND(chat, "chat", kChatUsage, run);

}  // namespace quorvel::tool
