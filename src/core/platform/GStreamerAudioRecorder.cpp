#include "platform/GStreamerAudioRecorder.h"

#include <QFile>
#include <QMetaObject>

#include <gst/gst.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace quorvel {

namespace {

// What a recording needs, with what brings it on Debian.
struct NeededElement {
    const char* factory;
    const char* role;
    const char* package;
};

constexpr NeededElement kNeededElements[] = {
    {"pulsesrc", "The PulseAudio input", "gstreamer1.0-pulseaudio"},
    {"audioconvert", "The audio converter", "gstreamer1.0-plugins-base"},
    {"audioresample", "The audio resampler", "gstreamer1.0-plugins-base"},
    {"voaacenc", "The AAC encoder", "gstreamer1.0-plugins-bad"},
    {"mp4mux", "The MPEG-4 writer", "gstreamer1.0-plugins-good"},
    {"filesink", "The file writer", "gstreamer1.0"},
};

// How long stopping waits for the writer to complete the file.
constexpr GstClockTime kFinishTimeout = 5 * GST_SECOND;
// How long stopping waits for sound still on its way from the input (its
// latency) before ending the stream; a stalled input is not waited for.
constexpr auto kDrainTimeout = std::chrono::milliseconds(500);
// Sound this close to the stop time counts as arrived.
constexpr GstClockTime kDrainSlack = 20 * GST_MSECOND;

std::optional<QString> initialise()
{
    static const std::optional<QString> reason = []() -> std::optional<QString> {
        GError* error = nullptr;
        if (gst_init_check(nullptr, nullptr, &error))
            return std::nullopt;
        QString text = QStringLiteral("GStreamer could not start: ") +
                       QString::fromUtf8(error ? error->message : "unknown error");
        if (error)
            g_error_free(error);
        return text;
    }();
    return reason;
}

QString errorText(GstMessage* message)
{
    GError* error = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(message, &error, &debug);
    QString text = QString::fromUtf8(error ? error->message : "unknown error");
    if (error)
        g_error_free(error);
    g_free(debug);
    return text;
}

// The encoder quality scale (0 to 127) as a bit rate: "high" (96) gives
// 96 kb/s, ample for speech.
int bitRateFor(int quality)
{
    return std::clamp(quality, 32, 128) * 1000;
}

}  // namespace

// Runs on GStreamer's threads. Errors go to the main thread through the
// recording's receiver; the end of the stream stays on the bus for stop();
// everything else is dropped so the bus does not fill during a long
// recording. The handler is removed, and the streaming threads joined,
// before the receiver is deleted.
struct GStreamerBusHandler {
    static GstBusSyncReply onMessage(GstBus*, GstMessage* message, gpointer data)
    {
        switch (GST_MESSAGE_TYPE(message)) {
        case GST_MESSAGE_ERROR: {
            auto* recorder = static_cast<GStreamerAudioRecorder*>(data);
            const QString text = errorText(message);
            QMetaObject::invokeMethod(
                recorder->m_receiver.get(), [recorder, text] { recorder->failed(text); }, Qt::QueuedConnection);
            return GST_BUS_PASS;
        }
        case GST_MESSAGE_EOS:
            return GST_BUS_PASS;
        default:
            return GST_BUS_DROP;
        }
    }

    // Notes how far the sound that reached the encoder goes (running time).
    static GstPadProbeReturn onBuffer(GstPad*, GstPadProbeInfo* info, gpointer data)
    {
        GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
        if (buffer && GST_BUFFER_PTS_IS_VALID(buffer)) {
            const GstClockTime end =
                GST_BUFFER_PTS(buffer) + (GST_BUFFER_DURATION_IS_VALID(buffer) ? GST_BUFFER_DURATION(buffer) : 0);
            static_cast<GStreamerAudioRecorder*>(data)->m_heardUntil.store(end);
        }
        return GST_PAD_PROBE_OK;
    }
};

GStreamerAudioRecorder::GStreamerAudioRecorder() = default;

GStreamerAudioRecorder::~GStreamerAudioRecorder()
{
    tearDown();
}

std::optional<QString> GStreamerAudioRecorder::unavailableReason()
{
    if (auto reason = initialise())
        return reason;
    for (const auto& needed : kNeededElements) {
        GstElementFactory* factory = gst_element_factory_find(needed.factory);
        if (!factory)
            return QStringLiteral("%1 is not installed (GStreamer element %2, package %3)")
                .arg(QString::fromUtf8(needed.role), QString::fromUtf8(needed.factory),
                     QString::fromUtf8(needed.package));
        gst_object_unref(factory);
    }
    return std::nullopt;
}

std::optional<QString> GStreamerAudioRecorder::start(const QString& path, const AudioRecordingSettings& settings)
{
    if (m_pipeline)
        return std::nullopt;
    if (auto reason = unavailableReason())
        return reason;

    GstElement* pipeline = gst_pipeline_new("recording");
    GstElement* source = gst_element_factory_make("pulsesrc", nullptr);
    GstElement* convert = gst_element_factory_make("audioconvert", "convert");
    GstElement* resample = gst_element_factory_make("audioresample", nullptr);
    GstElement* format = gst_element_factory_make("capsfilter", nullptr);
    GstElement* encoder = gst_element_factory_make("voaacenc", nullptr);
    GstElement* muxer = gst_element_factory_make("mp4mux", nullptr);
    GstElement* sink = gst_element_factory_make("filesink", nullptr);
    if (!pipeline || !source || !convert || !resample || !format || !encoder || !muxer || !sink) {
        for (GstElement* e : {pipeline, source, convert, resample, format, encoder, muxer, sink})
            if (e)
                gst_object_unref(e);
        return QStringLiteral("The recording pipeline could not be made");
    }

    g_object_set(source, "client-name", "Quorvel", nullptr);
    GstCaps* caps = gst_caps_new_simple("audio/x-raw", "rate", G_TYPE_INT, settings.sampleRate, "channels",
                                        G_TYPE_INT, settings.channels, nullptr);
    g_object_set(format, "caps", caps, nullptr);
    gst_caps_unref(caps);
    g_object_set(encoder, "bitrate", bitRateFor(settings.quality), nullptr);
    const QByteArray location = QFile::encodeName(path);
    g_object_set(sink, "location", location.constData(), nullptr);

    gst_bin_add_many(GST_BIN(pipeline), source, convert, resample, format, encoder, muxer, sink, nullptr);
    if (!gst_element_link_many(source, convert, resample, format, encoder, muxer, sink, nullptr)) {
        gst_object_unref(pipeline);
        return QStringLiteral("The recording pipeline could not be linked");
    }

    m_pipeline = pipeline;
    m_path = path;
    m_heardUntil = 0;
    GstPad* formatted = gst_element_get_static_pad(format, "src");
    gst_pad_add_probe(formatted, GST_PAD_PROBE_TYPE_BUFFER, GStreamerBusHandler::onBuffer, this, nullptr);
    gst_object_unref(formatted);
    m_receiver = std::make_unique<QObject>();
    GstBus* bus = gst_element_get_bus(pipeline);
    gst_bus_set_sync_handler(bus, GStreamerBusHandler::onMessage, this, nullptr);
    gst_object_unref(bus);

    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        // The reason is on the bus as an error message.
        QString reason = QStringLiteral("the audio input could not be opened");
        bus = gst_element_get_bus(pipeline);
        if (GstMessage* message = gst_bus_pop_filtered(bus, GST_MESSAGE_ERROR)) {
            reason = errorText(message);
            gst_message_unref(message);
        }
        gst_object_unref(bus);
        tearDown();
        QFile::remove(path);
        return QStringLiteral("Could not open the microphone: ") + reason;
    }
    return std::nullopt;
}

void GStreamerAudioRecorder::stop()
{
    if (!m_pipeline)
        return;
    waitForInputLatency();
    // The writer completes the file when the end of the stream reaches it.
    // The end is sent in just after the source, not to the source itself:
    // a source waiting for data (a stalled device, an empty pipe) holds the
    // lock the source's own end-of-stream handling needs, and stopping
    // would hang.
    GstElement* convert = gst_bin_get_by_name(GST_BIN(m_pipeline), "convert");
    GstPad* pad = convert ? gst_element_get_static_pad(convert, "sink") : nullptr;
    if (pad)
        gst_pad_send_event(pad, gst_event_new_eos());
    if (pad)
        gst_object_unref(pad);
    if (convert)
        gst_object_unref(convert);
    GstBus* bus = gst_element_get_bus(m_pipeline);
    if (GstMessage* message =
            gst_bus_timed_pop_filtered(bus, kFinishTimeout, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)))
        gst_message_unref(message);
    gst_object_unref(bus);
    tearDown();
}

void GStreamerAudioRecorder::waitForInputLatency()
{
    GstClock* clock = gst_element_get_clock(m_pipeline);
    if (!clock)
        return;
    const GstClockTime now = gst_clock_get_time(clock) - gst_element_get_base_time(m_pipeline);
    gst_object_unref(clock);
    const auto deadline = std::chrono::steady_clock::now() + kDrainTimeout;
    while (m_heardUntil.load() + kDrainSlack < now && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void GStreamerAudioRecorder::tearDown()
{
    if (!m_pipeline)
        return;
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
    GstBus* bus = gst_element_get_bus(m_pipeline);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_object_unref(m_pipeline);
    m_pipeline = nullptr;
    m_receiver.reset();
}

void GStreamerAudioRecorder::failed(const QString& description)
{
    tearDown();
    if (onFailure)
        onFailure(description);
}

}  // namespace quorvel
