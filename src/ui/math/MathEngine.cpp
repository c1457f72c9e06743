#include "MathEngine.h"

#include <QFile>
#include <QJSEngine>
#include <QLoggingCategory>

#include <mutex>

namespace quorvel {

namespace {

// MathJax's code uses functions and variables before their (hoisted)
// declarations, which the engine's compiler reports as warnings, a page of
// them for every load. They say nothing about our code, so that category is
// silenced while the script compiles; everything else goes through the filter
// that was installed before.
std::mutex loadMutex;
QLoggingCategory::CategoryFilter outerFilter = nullptr;

void quietCompilerFilter(QLoggingCategory* category)
{
    if (outerFilter)
        outerFilter(category);
    if (qstrcmp(category->categoryName(), "qt.qml.compiler") == 0)
        category->setEnabled(QtWarningMsg, false);
}

// Runs `step` with the compiler's warnings silenced.
template <typename Step> QJSValue quietly(Step step)
{
    std::lock_guard lock(loadMutex);
    outerFilter = QLoggingCategory::installFilter(quietCompilerFilter);
    QJSValue result = step();
    QLoggingCategory::installFilter(outerFilter);
    outerFilter = nullptr;
    return result;
}

}  // namespace

MathEngine::MathEngine(QString scriptPath) : m_scriptPath(std::move(scriptPath)) {}

MathEngine::~MathEngine()
{
    m_liveEngine = nullptr;
    m_typeset = QJSValue();
    m_reset = QJSValue();
}

bool MathEngine::load()
{
    if (isLoaded())
        return true;
    if (!m_loadError.isEmpty() || m_stopped)
        return false;
    QFile file(m_scriptPath);
    if (!file.open(QIODevice::ReadOnly)) {
        m_loadError = QStringLiteral("cannot read %1").arg(m_scriptPath);
        return false;
    }
    const QString source = QString::fromUtf8(file.readAll());
    m_engine = std::make_unique<QJSEngine>();
    m_liveEngine = m_engine.get();
    // QJSEngine::evaluate compiles a script as it would code given to eval(),
    // without the engine's property look-up caches; the script spends most
    // of its time reading properties, and a function made by the Function
    // constructor is compiled with the caches, which made a formula about a
    // sixth faster. The function's `this` is the global object, as at the
    // top level of a script. (The script is not strict code, because of a
    // fault of those caches in Qt 6.4: see third_party_js/build-bundle.mjs.)
    const QJSValue loaded = quietly([&] {
        const QJSValue compile = m_engine->evaluate(QStringLiteral("(function (source) { return Function(source); })"));
        const QJSValue script = compile.call({QJSValue(source)});
        return script.isError() ? script : script.call();
    });
    if (loaded.isError()) {
        m_loadError = loaded.toString();
        return false;
    }
    const QJSValue global = m_engine->globalObject();
    m_typeset = global.property(QStringLiteral("quorvelTypeset"));
    m_reset = global.property(QStringLiteral("quorvelReset"));
    if (!m_typeset.isCallable()) {
        m_loadError = QStringLiteral("the typesetter script defines no quorvelTypeset");
        return false;
    }
    return true;
}

MathSvg MathEngine::typeset(const QString& latex, bool display, std::chrono::milliseconds limit)
{
    MathSvg result;
    if (latex.size() > maxSourceLength) {
        result.error = QStringLiteral("formula too long");
        return result;
    }
    if (!load()) {
        result.error = m_loadError.isEmpty() ? QStringLiteral("typesetter stopped") : m_loadError;
        return result;
    }
    if (m_stopped) {
        result.error = QStringLiteral("typesetter stopped");
        return result;
    }

    m_watchdog.arm(m_engine.get(), limit);
    const QJSValue value = m_typeset.call({QJSValue(latex), QJSValue(display)});
    const bool interrupted = m_watchdog.disarm();

    if (interrupted || value.isError()) {
        // The script stopped part-way; let it drop what it was holding.
        m_engine->setInterrupted(m_stopped);
        if (m_reset.isCallable() && !m_stopped)
            m_reset.call();
        result.error = interrupted ? QStringLiteral("time limit exceeded") : value.toString();
        return result;
    }
    const QJSValue error = value.property(QStringLiteral("error"));
    if (!error.isUndefined()) {
        result.error = error.toString();
        return result;
    }
    result.width = value.property(QStringLiteral("width")).toNumber();
    result.height = value.property(QStringLiteral("height")).toNumber();
    result.depth = value.property(QStringLiteral("depth")).toNumber();
    const QString svg = value.property(QStringLiteral("svg")).toString();
    if (svg.isEmpty() || !(result.width > 0) || !(result.height + result.depth > 0)) {
        result.error = QStringLiteral("empty formula");
        return result;
    }
    result.svg = svg.toUtf8();
    return result;
}

void MathEngine::interrupt()
{
    m_stopped = true;
    if (QJSEngine* engine = m_liveEngine.load())
        engine->setInterrupted(true);
}

}  // namespace quorvel
