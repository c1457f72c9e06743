// quorvel-tool transcribe: the app's transcription path on a copy of a file.
#include "tool/ServiceOptions.h"
#include "tool/ToolCommand.h"

#include "config/AppConfig.h"
#include "voice/AudioRecordingService.h"

#include <QFile>
#include <QTemporaryDir>

namespace quorvel::tool {
namespace {

const char* const kTranscribeUsage = "transcribe [--prefs FILE] [--api-host HOST] [--key KEY] FILE";
// Reading, the upload and the client's own time limit fit well inside this.
constexpr int kTranscriptionWaitMs = 150000;

int run(const QStringList& argsIn)
{
    QStringList args = argsIn;
    ServiceOptions service;
    if (const auto error = service.take(args, "transcribe"))
        return usageError(*error);
    if (args.size() != 1 || args.first().startsWith("--"))
        return usageError(QString("transcribe: expected ") + kTranscribeUsage);

    QTemporaryDir scratch;
    service.apply(scratch);
    AppConfig& config = AppConfig::shared();

    // The service removes the file it transcribes; the caller's file stays.
    const QString copy = scratch.filePath("recording.m4a");
    QFile source(args.first());
    if (!source.copy(copy))
        return failure(("Could not read the recording: " + source.errorString()).toStdString());

    AudioRecordingService voice;
    std::optional<TranscriptionOutcome> outcome;
    QEventLoop waiting;
    QTimer::singleShot(kTranscriptionWaitMs, &waiting, &QEventLoop::quit);
    voice.transcribe(copy, config.makeClient(), [&](const TranscriptionOutcome& o) {
        outcome = o;
        waiting.quit();
    });
    waiting.exec();
    if (!outcome)
        return failure("The transcription did not finish in time");
    if (!outcome->succeeded())
        return failure(outcome->error.toStdString());
    writeJson({{"text", outcome->text->toStdString()}});
    return kSuccess;
}

}  // namespace

QUORVEL_TOOL_COMMAND(transcribe, "transcribe", kTranscribeUsage, run);

}  // namespace quorvel::tool
