// quorvel-tool listen: records from the default audio input through the
// app's own recorder, the one the composer's microphone uses.
#include "tool/ToolCommand.h"

#include "voice/AudioRecordingError.h"
#include "voice/AudioRecordingService.h"

#include <QFile>
#include <QFileInfo>

namespace quorvel::tool {
namespace {

const char* const kListenUsage = "listen [--seconds N] [--output FILE]";

// Moves the recording to where it was asked for, across file systems too.
bool moveRecording(const QString& from, const QString& to, QString* error)
{
    if (QFileInfo::exists(to) && !QFile::remove(to)) {
        *error = "Could not replace " + to;
        return false;
    }
    if (QFile::rename(from, to))
        return true;
    QFile source(from);
    if (!source.copy(to)) {
        *error = "Could not write " + to + ": " + source.errorString();
        return false;
    }
    QFile::remove(from);
    return true;
}

int run(const QStringList& argsIn)
{
    QStringList args = argsIn;
    bool missing = false;
    const auto secondsText = takeOption(args, "--seconds", &missing);
    const double limit = double(AudioRecordingService::kRecordingLimit.count());
    double seconds = 3;
    bool valid = !missing;
    if (secondsText)
        seconds = secondsText->toDouble(&valid);
    if (!valid || seconds <= 0 || seconds > limit)
        return usageError(QString("listen: --seconds needs a number of seconds from 0 to %1").arg(limit));
    const auto output = takeOption(args, "--output", &missing);
    if (missing)
        return usageError("listen: --output needs a file");
    if (!args.isEmpty())
        return usageError(QString("listen: expected ") + kListenUsage);

    AudioRecordingService service;
    bool granted = false;
    QEventLoop asking;
    service.requestPermission([&](bool answer) {
        granted = answer;
        asking.quit();
    });
    asking.exec();
    if (!granted)
        return failure(AudioRecordingError::permissionDenied().description().toStdString());
    if (const auto error = service.startRecording())
        return failure(error->toStdString());

    std::optional<QString> failed;
    QObject::connect(&service, &AudioRecordingService::recordingFailed,
                     [&](const QString& description) { failed = description; });
    // Waits the whole time unless the input goes away first.
    waitFor(
        &service, &AudioRecordingService::isRecordingChanged, [&] { return !service.isRecording(); },
        int(seconds * 1000));
    if (failed)
        return failure(failed->toStdString());
    service.stopRecording();
    // The file is the caller's now; the service would remove it otherwise.
    const auto path = service.releaseRecording();
    if (!path)
        return failure("The recording stopped before its time");
    QString file = *path;
    if (output) {
        QString error;
        if (!moveRecording(*path, *output, &error))
            return failure(error.toStdString());
        file = *output;
    }
    writeJson({{"file", file.toStdString()}, {"bytes", QFileInfo(file).size()}});
    return kSuccess;
}

}  // namespace

QUORVEL_TOOL_COMMAND(listen, "listen", kListenUsage, run);

}  // namespace quorvel::tool
