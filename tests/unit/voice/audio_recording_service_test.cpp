/*
 * Covers the recording service end to end: starting and stopping recordings against a fake audio
 * input, the two-minute limit driven by a fake clock, which recording files are kept or removed,
 * microphone permission, and transcription against the local demo service. The fixture points
 * TMPDIR at a temporary directory so that every recording file can be counted there. The fake
 * clock is installed on the platform, so that only `advance` moves the limit timer.
 */
#include "voice/AudioRecordingService.h"

#include "client/OpenAI.h"
#include "demo/DemoService.h"
#include "platform/Platform.h"
#include "support/FakeAudioInput.h"
#include "support/FakeClock.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quorvel;
using namespace std::chrono_literals;

namespace {

class Voice : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(demo.start());
        ASSERT_TRUE(temp.isValid());
        // Recording files land in TMPDIR, as the next test checks, so this keeps them inside the
        // directory that `recordingsLeft` lists.
        qputenv("TMPDIR", temp.path().toUtf8());
        input = test::FakeAudioInput::install();
        clock = std::make_shared<test::FakeClock>();
        Platform::installClock(clock);
    }
    void TearDown() override
    {
        test::FakeAudioInput::uninstall();
        Platform::installClock({});
        qunsetenv("TMPDIR");
    }

    // A port below zero means the demo service's own port; any other port, such as 9, is used as
    // given.
    std::shared_ptr<OpenAI> client(const QString& key = "demo-key", int port = -1)
    {
        Configuration c;
        c.token = key;
        c.scheme = "http";
        c.host = "127.0.0.1";
        c.port = port < 0 ? demo.port() : port;
        c.timeoutInterval = 20;
        return std::make_shared<OpenAI>(c);
    }

    // Records with the fake input and stops, as the microphone button does.
    QString record(AudioRecordingService& service, const QByteArray& audio)
    {
        // These bytes stand for the audio the fake input records, so an empty array gives an empty
        // recording.
        input->recorded = audio;
        // `startRecording` gives no value on success and an error text on failure.
        EXPECT_EQ(service.startRecording(), std::nullopt);
        // An empty string if nothing was recording.
        return service.stopRecording().value_or(QString());
    }

    TranscriptionOutcome transcribe(AudioRecordingService& service, const QString& path,
                                    std::shared_ptr<OpenAI> c)
    {
        std::optional<TranscriptionOutcome> outcome;
        service.transcribe(path, std::move(c), [&](const TranscriptionOutcome& o) { outcome = o; });
        // The outcome is expected to arrive later, so the flag must already be up when the call
        // returns.
        EXPECT_TRUE(service.isTranscribing());
        EXPECT_TRUE(test::waitUntil([&] { return outcome.has_value(); }));
        // If the wait times out, a default outcome is returned and the test fails on the wait
        // above.
        return outcome.value_or(TranscriptionOutcome{});
    }

    int transcriptionRequests() const
    {
        int n = 0;
        // Counts only transcription calls the demo service received, ignoring other endpoints.
        for (const auto& r : demo.requests())
            n += r.path == "/v1/audio/transcriptions";
        return n;
    }

    QStringList recordingsLeft() const { return QDir(temp.path()).entryList({"recording_*"}, QDir::Files); }

    demo::DemoService demo;
    QTemporaryDir temp;
    std::shared_ptr<test::FakeAudioInput> input;
    std::shared_ptr<test::FakeClock> clock;
};

TEST_F(Voice, RecordsIntoANewTemporaryFileWithTheDictationFormat)
{
    AudioRecordingService service;
    QSignalSpy recording(&service, &AudioRecordingService::isRecordingChanged);
    ASSERT_EQ(service.startRecording(), std::nullopt);
    EXPECT_TRUE(service.isRecording());
    // A second start leaves the first recording running and makes no file.
    EXPECT_EQ(service.startRecording(), std::nullopt);
    // The second start did not reach the input again.
    EXPECT_EQ(input->starts, 1);
    ASSERT_EQ(input->paths.size(), 1);
    const QFileInfo file(input->paths.first());
    EXPECT_EQ(file.absolutePath(), QFileInfo(temp.path()).absoluteFilePath());
    // The file name is "recording_", an upper-case UUID and ".m4a".
    EXPECT_TRUE(QRegularExpression("^recording_[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.m4a$")
                    .match(file.fileName())
                    .hasMatch())
        << file.fileName().toStdString();

    const auto stopped = service.stopRecording();
    EXPECT_EQ(stopped, input->paths.first());
    EXPECT_FALSE(service.isRecording());
    // One change for the start and one for the stop.
    EXPECT_EQ(recording.count(), 2);
    // Stopping again finds nothing to stop and changes nothing.
    EXPECT_EQ(service.stopRecording(), std::nullopt);
    EXPECT_EQ(recording.count(), 2);
    // After a stop the path is still held, ready for transcription.
    EXPECT_EQ(service.recordingPath(), stopped);

    const auto settings = AudioRecordingService::recordingSettings();
    EXPECT_EQ(settings.sampleRate, 44100);
    EXPECT_EQ(settings.channels, 1);
    EXPECT_EQ(settings.quality, 96);
}

TEST_F(Voice, TheTwoMinuteLimitStopsTheRecordingAndHandsItOn)
{
    AudioRecordingService service;
    QSignalSpy limit(&service, &AudioRecordingService::recordingLimitReached);
    ASSERT_EQ(service.startRecording(), std::nullopt);
    // At 119 seconds the limit has not fired yet; it fires on the 120th second.
    clock->advance(119s);
    EXPECT_TRUE(service.isRecording());
    clock->advance(1s);
    EXPECT_FALSE(service.isRecording());
    ASSERT_EQ(limit.count(), 1);
    // The signal carries the path of the recording it stopped.
    const QString path = limit.first().first().toString();
    EXPECT_TRUE(QFile::exists(path)) << "the recording is kept for its transcription";

    // A recording stopped by hand leaves no timer behind.
    ASSERT_EQ(service.startRecording(), std::nullopt);
    service.stopRecording();
    // If the limit timer had been left running, this long advance would fire the signal a second
    // time.
    clock->advance(200s);
    EXPECT_EQ(limit.count(), 1);
}

TEST_F(Voice, ANewRecordingRemovesAnEarlierOneThatWasNeverTranscribed)
{
    AudioRecordingService service;
    const QString first = record(service, "first");
    ASSERT_TRUE(QFile::exists(first));
    const QString second = record(service, "second");
    // Starting again removes the earlier file, because it was never handed to a transcription.
    EXPECT_FALSE(QFile::exists(first));
    EXPECT_TRUE(QFile::exists(second));
    EXPECT_EQ(recordingsLeft().size(), 1);
}

TEST_F(Voice, NoRecordingOutlivesTheServiceUnlessHandedOver)
{
    {
        AudioRecordingService service;
        record(service, "never transcribed");
        // Both the stopped recording and the one still running must be gone once the service is
        // destroyed.
        ASSERT_EQ(service.startRecording(), std::nullopt);  // and one still running
    }
    EXPECT_TRUE(recordingsLeft().isEmpty());

    QString kept;
    {
        AudioRecordingService service;
        kept = record(service, "handed over");
        // Releasing gives the path away and clears it, so the destructor leaves the file in place.
        EXPECT_EQ(service.releaseRecording(), kept);
        EXPECT_EQ(service.recordingPath(), std::nullopt);
    }
    EXPECT_TRUE(QFile::exists(kept));
}

TEST_F(Voice, AFailedStartRecordsNothing)
{
    input->startError = QStringLiteral("The AAC encoder is not installed");
    AudioRecordingService service;
    QSignalSpy recording(&service, &AudioRecordingService::isRecordingChanged);
    // The input's error text is returned unchanged, and no recording state changes.
    EXPECT_EQ(service.startRecording(), QStringLiteral("The AAC encoder is not installed"));
    EXPECT_FALSE(service.isRecording());
    EXPECT_EQ(recording.count(), 0);
    EXPECT_EQ(service.stopRecording(), std::nullopt);
}

TEST_F(Voice, AnInputThatGoesAwayEndsTheRecordingAndDiscardsIt)
{
    AudioRecordingService service;
    QSignalSpy failed(&service, &AudioRecordingService::recordingFailed);
    ASSERT_EQ(service.startRecording(), std::nullopt);
    // The fake input reports that its device is gone while recording.
    input->loseInput();
    EXPECT_FALSE(service.isRecording());
    ASSERT_EQ(failed.count(), 1);
    EXPECT_EQ(failed.first().first().toString(), AudioRecordingService::inputLostText());
    // The partial recording is dropped, both its path and its file.
    EXPECT_EQ(service.recordingPath(), std::nullopt);
    EXPECT_TRUE(recordingsLeft().isEmpty());
    // The limit no longer fires, and recording works again.
    clock->advance(200s);
    EXPECT_EQ(service.startRecording(), std::nullopt);
    EXPECT_TRUE(service.isRecording());
}

TEST_F(Voice, PermissionIsAnsweredLater)
{
    AudioRecordingService service;
    for (const bool granted : {true, false}) {
        input->granted = granted;
        std::optional<bool> answer;
        // The answer comes through the callback after the call returns, never during it.
        service.requestPermission([&](bool a) { answer = a; });
        EXPECT_FALSE(answer.has_value());
        ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }, 2000));
        EXPECT_EQ(*answer, granted);
    }
}

// Every way a transcription can end: the text or the sentence, and after it
// the flag is down and the file gone.
TEST_F(Voice, TranscriptionOutcomes)
{
    // Each case is one recording with a key and a target service, plus the text or error expected
    // and whether the demo service should see a request.
    struct Case {
        const char* name;
        QByteArray audio;
        QString key;
        bool deadService;
        QString text;
        QString error;
        bool sendsRequest;
    };
    const Case cases[] = {
        {"a recording", "fake AAC audio", "demo-key", false,
         QString::fromStdString(demo::DemoService::transcriptionText()), {}, true},
        {"surrounding white space is trimmed", "#transcript: \n  Hello there. \n", "demo-key", false,
         "Hello there.", {}, true},
        {"only white space heard", "#transcript:  \n \t ", "demo-key", false, {}, "Transcription returned empty", true},
        {"an empty recording is not sent", "", "demo-key", false, {}, "Recording is empty", false},
        {"the service refuses the key", "fake AAC audio", "bad-key", false, {},
         "Incorrect API key provided: bad-key.", true},
        {"no service listening", "fake AAC audio", "demo-key", true, {}, "Connection refused", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioRecordingService service;
        const QString path = record(service, c.audio);
        const int before = transcriptionRequests();
        // Port 9 is used for a service that is not listening; the request then fails before the
        // demo service sees it.
        const auto outcome = transcribe(service, path, client(c.key, c.deadService ? 9 : -1));
        if (c.error.isEmpty()) {
            ASSERT_TRUE(outcome.succeeded()) << outcome.error.toStdString();
            EXPECT_EQ(*outcome.text, c.text);
        } else {
            EXPECT_FALSE(outcome.succeeded());
            EXPECT_EQ(outcome.error, c.error);
        }
        EXPECT_EQ(transcriptionRequests() - before, c.sendsRequest ? 1 : 0);
        EXPECT_FALSE(service.isTranscribing());
        // After every outcome the service no longer holds the path, and the file is gone.
        EXPECT_EQ(service.recordingPath(), std::nullopt);
        EXPECT_FALSE(QFile::exists(path));
    }
    EXPECT_TRUE(recordingsLeft().isEmpty());
}

TEST_F(Voice, AFileThatCannotBeReadIsAnErrorAndNoRequest)
{
    AudioRecordingService service;
    const QString missing = QDir(temp.path()).filePath("recording_gone.m4a");
    // A missing file ends with an error and no request.
    const auto outcome = transcribe(service, missing, client());
    EXPECT_TRUE(outcome.error.startsWith("Could not read the recording: ")) << outcome.error.toStdString();
    EXPECT_EQ(transcriptionRequests(), 0);
    EXPECT_FALSE(service.isTranscribing());

    // A file past the service's upload limit is not read into memory.
    const QString huge = QDir(temp.path()).filePath("recording_huge.m4a");
    QFile file(huge);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The size is one byte past the upload limit, set by resizing rather than by writing the data.
    ASSERT_TRUE(file.resize(AudioRecordingService::kMaxUploadBytes + 1));
    file.close();
    const auto tooLarge = transcribe(service, huge, client());
    EXPECT_FALSE(tooLarge.succeeded());
    EXPECT_EQ(transcriptionRequests(), 0);
    // A rejected file is removed too, just as a transcribed one is.
    EXPECT_FALSE(QFile::exists(huge));
}

// A transcription that ends while a new recording runs removes its own file
// only; the new recording keeps its file and its place.
TEST_F(Voice, ATranscriptionDoesNotTouchARecordingStartedMeanwhile)
{
    AudioRecordingService service;
    const QString first = record(service, "fake AAC audio");
    std::optional<TranscriptionOutcome> outcome;
    // The transcription is not awaited, so the next recording starts while it is still running.
    service.transcribe(first, client(), [&](const TranscriptionOutcome& o) { outcome = o; });
    ASSERT_EQ(service.startRecording(), std::nullopt);
    EXPECT_TRUE(QFile::exists(first)) << "a file being transcribed is not removed by the next recording";
    const QString second = input->paths.last();
    ASSERT_TRUE(test::waitUntil([&] { return outcome.has_value(); }));
    EXPECT_TRUE(outcome->succeeded());
    EXPECT_FALSE(QFile::exists(first));
    EXPECT_TRUE(QFile::exists(second));
    // The service's current recording is now the new one, not the file that was transcribed.
    EXPECT_EQ(service.recordingPath(), second);
    EXPECT_TRUE(service.isRecording());
}

}  // namespace
