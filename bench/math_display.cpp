// Formula display latency: how long after a streamed answer ends its last
// formula is on screen.
//
// An answer with 20 formulas (inline ones in paragraphs, display ones as
// blocks of their own, the last ones in the last paragraph) streams from a
// service in this process, one word per event as a model sends its tokens,
// to a real controller and the conversation screen (390 x 844, offscreen, a
// frame drawn every 16 ms, as bench_answer_to_screen draws). Measured: from
// the service's last byte to the end of the first frame in which every
// formula of the answer is drawn as a formula (display formulas as ready
// formula items, inline ones as images in their text).
//
// Each benchmark is one process's run of answers at one pace (milliseconds
// between words: 20, a model's pace as `quorvel-demo-service --delay-ms 20`
// sends, and 0, all at once; the events after the last word follow it at
// once). Its first answer meets the math engine
// unloaded; before each later one the typesetter's caches and the segment
// cache are emptied, so its formulas are typeset anew by a loaded engine.
// QUORVEL_BENCH_ANSWERS (default 6) sets how many answers.
#include "BenchMain.h"
#include "BenchScreen.h"
#include "UiRegistration.h"
#include "content/MarkdownRenderCache.h"
#include "demo/DemoScenarios.h"
#include "demo/DemoService.h"
#include "math/FormulaPrefetcher.h"
#include "math/MathFormulaItem.h"
#include "math/MathTypesetter.h"
#include "platform/JsonPreferenceStore.h"
#include "platform/Platform.h"
#include "support/DemoControllerEnvironment.h"

#include <QQuickItem>
#include <QQuickTextDocument>
#include <QTextBlock>
#include <QTextDocument>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

Q_IMPORT_QML_PLUGIN(QuorvelPlugin)

using namespace quorvel;
using SteadyClock = std::chrono::steady_clock;
using nlohmann::json;

namespace {

const char* const kAnswer =
    "The quadratic formula solves \\(ax^2 + bx + c = 0\\) for any \\(a \\neq 0\\):\n\n"
    "\\[x = \\frac{-b \\pm \\sqrt{b^2 - 4ac}}{2a}\\]\n\n"
    "Its discriminant \\(\\Delta = b^2 - 4ac\\) tells how many real roots \\(x_{1,2}\\) there are. "
    "The Gaussian integral is a classic result:\n\n"
    "\\[\\int_{-\\infty}^{\\infty} e^{-x^2}\\,dx = \\sqrt{\\pi}\\]\n\n"
    "and Euler's identity links five constants: \\(e^{i\\pi} + 1 = 0\\). A geometric series with "
    "\\(|r| < 1\\) converges:\n\n"
    "\\[\\sum_{k=0}^{\\infty} a r^k = \\frac{a}{1 - r}\\]\n\n"
    "The derivative is the limit \\(f'(x) = \\lim_{h \\to 0} \\frac{f(x+h) - f(x)}{h}\\), and by the chain "
    "rule \\((f \\circ g)' = (f' \\circ g) \\cdot g'\\). For a matrix \\(A\\) with \\(\\det A \\neq 0\\) the "
    "inverse of a two by two matrix is\n\n"
    "\\[\\begin{pmatrix} a & b \\\\ c & d \\end{pmatrix}^{-1} = \\frac{1}{ad - bc} "
    "\\begin{pmatrix} d & -b \\\\ -c & a \\end{pmatrix}\\]\n\n"
    "The normal distribution has the density \\(\\varphi(x) = \\frac{1}{\\sqrt{2\\pi}} e^{-x^2/2}\\). "
    "Stirling's approximation reads\n\n"
    "\\[n! \\sim \\sqrt{2\\pi n} \\left(\\frac{n}{e}\\right)^n\\]\n\n"
    "and the binomial theorem\n\n"
    "\\[(x + y)^n = \\sum_{k=0}^{n} \\binom{n}{k} x^{n-k} y^k\\]\n\n"
    "holds for every \\(n \\in \\mathbb{N}\\); the Basel problem gives "
    "\\(\\sum_{n=1}^{\\infty} \\frac{1}{n^2} = \\frac{\\pi^2}{6}\\) and Wallis' product "
    "\\(\\prod_{n=1}^{\\infty} \\frac{4n^2}{4n^2 - 1} = \\frac{\\pi}{2}\\).";

const QString kPrompt = QStringLiteral("Some formulas, please.");

double millisecondsBetween(SteadyClock::time_point from, SteadyClock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Every string in `value` equal to `from` becomes `to`.
void replaceStrings(json& value, const std::string& from, const std::string& to)
{
    if (value.is_string()) {
        if (value.get<std::string>() == from)
            value = to;
    } else if (value.is_structured()) {
        for (auto& item : value)
            replaceStrings(item, from, to);
    }
}

// The demo service's formula answer with our text in its place: its events
// as they are, its text deltas replaced by the text's words.
std::vector<std::string> answerPieces(const std::string& text)
{
    const json request = {{"model", "gpt-4.1"},
                          {"stream", true},
                          {"input", {{{"type", "message"}, {"role", "user"}, {"content", "#math"}}}}};
    const std::vector<std::string> original = demo::DemoScenarios::answer(request, false).pieces;
    std::vector<json> events;
    std::string oldText;
    bool deltasPlaced = false;
    for (const std::string& piece : original) {
        const auto data = piece.find("data: ");
        if (data == std::string::npos)
            continue;
        json event = json::parse(piece.substr(data + 6), nullptr, false);
        if (event.is_discarded() || !event.contains("type"))
            continue;
        if (event["type"] == "response.output_text.delta") {
            oldText += event["delta"].get<std::string>();
            if (!deltasPlaced) {
                for (const std::string& word : demo::DemoScenarios::deltas(text)) {
                    json delta = event;
                    delta["delta"] = word;
                    events.push_back(delta);
                }
                deltasPlaced = true;
            }
            continue;
        }
        events.push_back(event);
    }
    std::vector<std::string> pieces;
    int sequence = 0;
    for (json& event : events) {
        replaceStrings(event, oldText, text);
        if (event.contains("sequence_number"))
            event["sequence_number"] = sequence++;
        pieces.push_back("event: " + event["type"].get<std::string>() + "\ndata: " + event.dump() + "\n\n");
    }
    return pieces;
}

// The answer above, a word at a time at a pace, and short titles; notes when
// the answer's last byte went out.
class FormulaService {
public:
    FormulaService() : m_pieces(answerPieces(kAnswer))
    {
        m_server.set_keep_alive_timeout(0);
        m_server.Get("/v1/models", [](const httplib::Request&, httplib::Response& res) {
            json models = json::array();
            for (const auto& id : demo::DemoService::modelIds())
                models.push_back({{"id", id}, {"object", "model"}, {"created", 1744316542}, {"owned_by", "bench"}});
            res.set_content(json{{"object", "list"}, {"data", models}}.dump(), "application/json");
        });
        m_server.Post("/v1/responses", [this](const httplib::Request& req, httplib::Response& res) {
            const json body = json::parse(req.body, nullptr, false);
            const bool title = demo::DemoScenarios::isTitleRequest(body);
            auto pieces = title ? demo::DemoScenarios::answer(body, false).pieces : m_pieces;
            const auto pause = std::chrono::milliseconds(title ? 0 : m_paceMs.load());
            res.set_chunked_content_provider("text/event-stream",
                                             [this, pieces, title, pause](std::size_t, httplib::DataSink& sink) {
                                                 return write(pieces, title, pause, sink);
                                             });
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        for (int i = 0; i < 5000 && !m_server.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~FormulaService()
    {
        m_server.stop();
        m_thread.join();
    }

    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    void setPace(int ms) { m_paceMs = ms; }
    SteadyClock::time_point lastByteSent() const { return m_lastByteSent; }

private:
    bool write(const std::vector<std::string>& pieces, bool title, std::chrono::milliseconds pause,
               httplib::DataSink& sink)
    {
        for (const std::string& piece : pieces) {
            // Words come at the pace; the events that close the answer follow
            // its last word at once, as a service sends them.
            if (pause.count() > 0 && piece.rfind("event: response.output_text.delta\n", 0) == 0)
                std::this_thread::sleep_for(pause);
            if (!sink.write(piece.data(), piece.size()))
                return false;
        }
        if (!title)
            m_lastByteSent = SteadyClock::now();
        sink.done();
        return true;
    }

    std::vector<std::string> m_pieces;
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    std::atomic<int> m_paceMs{0};
    std::atomic<SteadyClock::time_point> m_lastByteSent{};
};

FormulaService& service()
{
    static FormulaService instance;
    return instance;
}

// Formulas drawn as formulas under `item`: ready formula items, and formula
// images in the documents of text items.
int formulasShown(QQuickItem* item)
{
    int shown = 0;
    if (auto* formula = qobject_cast<MathFormulaItem*>(item))
        shown += formula->status() == MathFormulaItem::Status::Ready;
    const QVariant text = item->property("textDocument");
    if (auto* document = text.value<QQuickTextDocument*>(); document && document->textDocument()) {
        for (QTextBlock block = document->textDocument()->begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat format = it.fragment().charFormat();
                if (format.isImageFormat() && format.toImageFormat().name().startsWith(QStringLiteral("quorvel-math:")))
                    shown += it.fragment().length();
            }
        }
    }
    for (QQuickItem* child : item->childItems())
        shown += formulasShown(child);
    return shown;
}

class Screen {
public:
    Screen()
    {
        Platform::installPreferences(std::make_shared<JsonPreferenceStore>(m_env.dir.filePath("shared.json")));
        registerCoreSingletons();
        m_ready = m_env.connect(service().baseUrl(), QStringLiteral("sk-bench"));
        m_vm = m_env.makeController();
    }

    bool show() { return m_ready && m_view.show(*m_vm); }
    double frame() { return m_view.frame(); }
    int shown() const { return m_view.list() ? formulasShown(m_view.list()) : 0; }
    ChatViewModel& vm() { return *m_vm; }

private:
    test::DemoControllerEnvironment m_env;
    bool m_ready = false;
    std::unique_ptr<ChatViewModel> m_vm;
    bench::ConversationScreen m_view;
};

void BM_FormulaDisplay(benchmark::State& state)
{
    const int answers = qEnvironmentVariableIsSet("QUORVEL_BENCH_ANSWERS")
                            ? std::max(2, qEnvironmentVariableIntValue("QUORVEL_BENCH_ANSWERS"))
                            : 6;
    const int formulas = int(FormulaPrefetcher::formulasIn(QString::fromUtf8(kAnswer)).size());
    MathTypesetter& typesetter = MathTypesetter::shared();
    service().setPace(int(state.range(0)));
    for (auto _ : state) {
        Screen screen;
        if (!screen.show()) {
            state.SkipWithError("the screen did not load");
            return;
        }
        std::vector<double> latencies;
        std::vector<double> typesetDone;
        std::vector<double> frames;
        double typesetAhead = 0;
        for (int answer = 0; answer < answers; ++answer) {
            if (answer > 0) {
                typesetter.waitForIdle(60000);
                typesetter.clearCache();
                MarkdownRenderCache::shared().clear();
            }
            screen.vm().createNewChat();
            bench::ConversationScreen::settle(200);
            const int typesetBefore = typesetter.typesetCount();
            const auto sent = SteadyClock::now();
            screen.vm().sendMessage(kPrompt);
            while (screen.vm().isLoading() && SteadyClock::now() - sent < std::chrono::seconds(120)) {
                frames.push_back(screen.frame());
                bench::ConversationScreen::settle(16);
            }
            if (screen.vm().isLoading() || service().lastByteSent() < sent) {
                state.SkipWithError("the answer did not arrive");
                return;
            }
            const auto end = service().lastByteSent();
            typesetAhead += typesetter.typesetCount() - typesetBefore;
            std::optional<SteadyClock::time_point> shownAt;
            std::optional<SteadyClock::time_point> idleAt;
            while (!shownAt && SteadyClock::now() - end < std::chrono::seconds(20)) {
                frames.push_back(screen.frame());
                if (!idleAt && typesetter.isIdle())
                    idleAt = SteadyClock::now();
                if (screen.shown() >= formulas)
                    shownAt = SteadyClock::now();
                else
                    bench::ConversationScreen::settle(16);
            }
            if (!shownAt) {
                state.SkipWithError(QStringLiteral("%1 of %2 formulas shown after 20 s")
                                        .arg(screen.shown())
                                        .arg(formulas)
                                        .toStdString()
                                        .c_str());
                return;
            }
            latencies.push_back(millisecondsBetween(end, *shownAt));
            if (answer > 0)
                typesetDone.push_back(millisecondsBetween(end, idleAt.value_or(*shownAt)));
        }
        state.counters["formulas"] = formulas;
        state.counters["first_answer_ms"] = latencies.front();
        std::vector<double> warm(latencies.begin() + 1, latencies.end());
        std::sort(warm.begin(), warm.end());
        state.counters["median_ms"] = warm[warm.size() / 2];
        state.counters["max_ms"] = warm.back();
        // When the typesetter had nothing left to do (at a frame's end):
        // what the views took beyond it is theirs.
        std::sort(typesetDone.begin(), typesetDone.end());
        state.counters["typeset_done_median_ms"] = typesetDone[typesetDone.size() / 2];
        // Of the formulas of an answer, how many were typeset by the time
        // the controller had all of it.
        state.counters["typeset_before_end"] = typesetAhead / answers;
        std::sort(frames.begin(), frames.end());
        state.counters["frame_median_ms"] = frames[frames.size() / 2];
    }
}
BENCHMARK(BM_FormulaDisplay)
    ->ArgName("pace_ms")
    ->Arg(20)
    ->Arg(0)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    return quorvel::bench::runBenchmarks(argc, argv, quorvel::bench::BenchApp::conversationScreen);
}
