/*
 * Runs one tool server over a ToolTransport, speaking JSON-RPC through a JsonRpcSession. start
 * builds both; the transport's opened signal leads to initialize, whose reply checks the protocol
 * version and sends notifications/initialized. When the server offers tools, it then lists them
 * page by page before the state becomes ready. After that, calls, pings and form answers go
 * through the session, and list_changed notifications trigger new listings, throttled by the
 * clock. fail, stop and a closing transport all tear down through detachTransport, and signals
 * report changes to state, tools, log and forms.
 */
#include "tools/ToolServer.h"

#include <QTimer>

#include <set>

namespace quorvel {

using nlohmann::json;

namespace {

// A server that keeps handing out cursors gets this many pages.
constexpr int maxToolPages = 100;
// Listings made before the server is ready when it reports a change while
// one is on its way; past this it is ready with the last (a server may
// report a change on every listing).
constexpr int maxListingsWhileStarting = 3;
// Once ready, listings for reported changes start at most this often: a
// server may report a change on every listing, which would otherwise keep us
// listing without a pause.
constexpr qint64 listingIntervalMs = 1000;

QString fromStd(const std::string& s)
{
    return QString::fromStdString(s);
}

QString describe(const json& value)
{
    return value.is_string() ? fromStd(value.get<std::string>())
                             : fromStd(value.dump(-1, ' ', false, json::error_handler_t::replace));
}

}  // namespace

// The first entry is the version asked for in initialize; a reply naming any entry is accepted.
const QStringList ToolServer::protocolVersions = {
    QStringLiteral("2025-11-25"),
    QStringLiteral("2025-06-18"),
    QStringLiteral("2025-03-26"),
    QStringLiteral("2024-11-05"),
};

ToolServer::ToolServer(ToolServerSettings settings, TransportFactory transports, Clock& clock, QObject* parent)
    : QObject(parent), m_settings(std::move(settings)), m_transports(std::move(transports)), m_clock(clock)
{
}

// The session's and transport's callbacks capture this, so both are cut off before the object
// goes.
ToolServer::~ToolServer()
{
    if (m_session)
        m_session->silence();
    if (m_transport)
        m_transport->disconnect(this);
}

// Does nothing while a transport exists; otherwise it clears what an earlier run learned before
// building a fresh transport and session.
void ToolServer::start()
{
    if (m_transport)
        return;
    m_tools.clear();
    m_protocolVersion.clear();
    m_listingsWhileStarting = 0;
    m_transport = m_transports();
    ToolTransport* transport = m_transport.get();
    m_session =
        std::make_unique<JsonRpcSession>(m_clock, [transport](const QByteArray& message) { transport->send(message); });
    m_session->onLog = [this](const QString& line) { appendLog(line); };
    m_session->onNotification = [this](const std::string& method, const json& params) { notification(method, params); };
    m_session->onFatal = [this](const QString& sentence) { fail(sentence); };
    m_session->handleRequests("elicitation/create", [this](const json& id, const json& params) { elicit(id, params); });
    connect(transport, &ToolTransport::opened, this, &ToolServer::transportOpened);
    // m_receiving keeps the raw bytes being handled so orderedSchema can re-read them. The
    // QPointer is needed because a handler run by receive may delete this object, and clearing the
    // member afterwards would then touch freed memory.
    connect(transport, &ToolTransport::messageReceived, this, [this](const QByteArray& message) {
        if (!m_session)
            return;
        QPointer<ToolServer> alive(this);
        m_receiving = message;
        m_session->receive(message);
        if (alive)
            m_receiving = QByteArray();
    });
    connect(transport, &ToolTransport::logLine, this, &ToolServer::appendLog);
    connect(transport, &ToolTransport::closed, this, &ToolServer::transportClosed);
    // The state becomes starting before the transport starts; start never waits, and everything
    // after it arrives as signals.
    setState(ToolServerState::starting());
    transport->start();
}

// Pending requests get the stop sentence as their outcome, forms are dropped, and the transport
// closes in the background while the state becomes off at once.
void ToolServer::stop()
{
    if (!m_transport)
        return;
    if (m_session)
        m_session->closeAll(QStringLiteral("The tool server was stopped."));
    clearElicitations();
    detachTransport();
    setState(ToolServerState::off());
}

qint64 ToolServer::callTool(const QString& name, json arguments, CallReply reply,
                            std::function<void(const JsonRpcSession::Progress&)> progress)
{
    // When the server is not ready, the reply still comes, but asynchronously through a zero-delay
    // timer, so callers always get it after callTool returns; 0 stands for no request id. A failed
    // server gives its failure sentence as the reason.
    if (m_state.kind != ToolServerState::Kind::ready || !m_session) {
        const QString why = m_state.kind == ToolServerState::Kind::failed
                                ? m_state.sentence
                                : QStringLiteral("The tool server is not ready.");
        QTimer::singleShot(0, this, [reply = std::move(reply), why] { reply(CallOutcome{std::nullopt, why}); });
        return 0;
    }
    // Null arguments are sent as an empty object.
    json params = {{"name", name.toStdString()}, {"arguments", arguments.is_null() ? json::object() : arguments}};
    JsonRpcSession::Request request;
    request.method = "tools/call";
    request.params = std::move(params);
    request.timeout = m_settings.callTimeout;
    // Asking for progress always: each notification gives a slow tool more time.
    request.progress = progress ? std::move(progress) : [](const JsonRpcSession::Progress&) {};
    request.reply = [this, reply = std::move(reply)](const JsonRpcSession::Outcome& outcome) {
        // A failed outcome is an error answer from the server; other unsuccessful outcomes carry
        // the session's own sentence unchanged.
        if (outcome.kind == JsonRpcSession::Outcome::Kind::failed) {
            reply(CallOutcome{std::nullopt,
                              QStringLiteral("The tool server reported an error: %1").arg(outcome.sentence)});
            return;
        }
        if (!outcome.ok()) {
            reply(CallOutcome{std::nullopt, outcome.sentence});
            return;
        }
        QStringList problems;
        // Parts left out are only logged; the call fails only when the answer is not a result at
        // all.
        auto result = ToolCallResult::fromJson(outcome.result, &problems);
        for (const QString& problem : std::as_const(problems))
            appendLog(problem);
        if (!result) {
            reply(CallOutcome{std::nullopt, QStringLiteral("The tool server's answer to the call could not be read.")});
            return;
        }
        reply(CallOutcome{std::move(result), QString()});
    };
    // The session's request id is returned, which cancelCall takes to cancel the call.
    return m_session->request(std::move(request));
}

void ToolServer::cancelCall(qint64 id)
{
    if (m_session)
        m_session->cancel(id, QStringLiteral("The user cancelled the call."));
}

void ToolServer::ping(std::function<void(const QString& failure)> done)
{
    if (!m_session || m_state.kind != ToolServerState::Kind::ready) {
        QTimer::singleShot(0, this,
                           [done = std::move(done)] { done(QStringLiteral("The tool server is not ready.")); });
        return;
    }
    JsonRpcSession::Request request;
    request.method = "ping";
    request.timeout = m_settings.requestTimeout;
    request.reply = [done = std::move(done)](const JsonRpcSession::Outcome& outcome) {
        done(outcome.ok() ? QString() : outcome.sentence);
    };
    m_session->request(std::move(request));
}

QString ToolServer::answerElicitation(int key, ElicitationAction action, const json& entered)
{
    const auto it = std::find_if(m_elicitations.begin(), m_elicitations.end(),
                                 [key](const Elicitation& e) { return e.key == key; });
    if (it == m_elicitations.end())
        return QStringLiteral("The tool server no longer waits for this answer.");
    json answer;
    switch (action) {
    case ElicitationAction::accept: {
        QString problem;
        auto content = it->form.complete(entered, &problem);
        if (!content)
            return problem;
        answer = {{"action", "accept"}, {"content", std::move(*content)}};
        break;
    }
    case ElicitationAction::decline: answer = {{"action", "decline"}}; break;
    case ElicitationAction::cancel: answer = {{"action", "cancel"}}; break;
    }
    // m_elicitations and m_elicitationIds are parallel lists, so both are cut at the same index to
    // keep them aligned.
    const qsizetype index = it - m_elicitations.begin();
    const json id = m_elicitationIds.at(index).second;
    m_elicitations.removeAt(index);
    m_elicitationIds.removeAt(index);
    if (m_session)
        m_session->respond(id, std::move(answer));
    emit elicitationsChanged();
    return QString();
}

void ToolServer::transportOpened()
{
    initialize();
}

// The transport's own failure text wins; otherwise the exit code is named, so exit code 1 gives
// "The tool server stopped (exit code 1)." The transport has already ended, so
// detachTransport(true) only deletes it. A failure already recorded keeps its state and sentence.
// Ending while starting counts as a failure, and a clean end after ready counts as stopped.
void ToolServer::transportClosed(const ToolTransport::Ending& ending)
{
    QString sentence = ending.failure;
    if (sentence.isEmpty()) {
        sentence = ending.exitCode ? QStringLiteral("The tool server stopped (exit code %1).").arg(*ending.exitCode)
                                   : QStringLiteral("The tool server stopped.");
    }
    if (m_session)
        m_session->closeAll(sentence);
    clearElicitations();
    detachTransport(true);
    if (m_state.kind == ToolServerState::Kind::failed)
        return;
    appendLog(sentence);
    if (ending.needsSignIn)
        setState(ToolServerState::needsSignIn(sentence));
    else if (!ending.failure.isEmpty() || m_state.kind == ToolServerState::Kind::starting)
        setState(ToolServerState::failed(sentence));
    else
        setState(ToolServerState::stopped(ending.exitCode.value_or(0)));
}

void ToolServer::initialize()
{
    const json params = {
        {"protocolVersion", protocolVersions.first().toStdString()},
        // Forms only: we cannot open a browser for the user (url mode), and
        // we neither sample a model for the server nor expose roots.
        {"capabilities", {{"elicitation", {{"form", json::object()}}}}},
        {"clientInfo", {{"name", "quorvel"}, {"title", "Quorvel"}, {"version", QUORVEL_VERSION}}},
    };
    JsonRpcSession::Request request;
    request.method = "initialize";
    request.params = params;
    // initialize has its own timeout, separate from the one for ordinary requests.
    request.timeout = m_settings.initializeTimeout;
    request.reply = [this](const JsonRpcSession::Outcome& outcome) { initialized(outcome); };
    m_session->request(std::move(request));
}

void ToolServer::initialized(const JsonRpcSession::Outcome& outcome)
{
    // A closed outcome comes while the session is being torn down, so the state is left to whoever
    // closed it.
    if (outcome.kind == JsonRpcSession::Outcome::Kind::closed)
        return;
    if (!outcome.ok()) {
        fail(outcome.kind == JsonRpcSession::Outcome::Kind::failed
                 ? QStringLiteral("The tool server refused to start: %1").arg(outcome.sentence)
                 : outcome.sentence);
        return;
    }
    const json& result = outcome.result;
    const auto version = result.is_object() ? result.find("protocolVersion") : result.end();
    if (!result.is_object() || version == result.end() || !version->is_string()) {
        fail(QStringLiteral("The tool server's answer to initialize could not be read."));
        return;
    }
    const QString theirs = fromStd(version->get<std::string>());
    // For example, a server answering "2025-06-18" is accepted, and that version is kept and
    // passed on to the transport.
    if (!protocolVersions.contains(theirs)) {
        fail(
            QStringLiteral("The tool server speaks protocol version %1, which Quorvel does not (Quorvel asked for %2).")
                .arg(theirs, protocolVersions.first()));
        return;
    }
    m_protocolVersion = theirs;
    m_transport->setProtocolVersion(theirs);
    const auto capabilities = result.find("capabilities");
    // Only the presence of a tools capability matters; a server without one becomes ready with 0
    // tools and is never listed.
    m_listsTools = capabilities != result.end() && capabilities->is_object() && capabilities->contains("tools");
    // The initialized notification is sent before the first tools/list, as the handshake requires.
    m_session->notify("notifications/initialized");
    if (!m_listsTools) {
        setState(ToolServerState::ready(0));
        return;
    }
    listTools();
}

void ToolServer::listTools()
{
    // One listing at a time: a request made during a listing is remembered and carried out by
    // toolsListed once the current one ends.
    if (m_listing) {
        m_listAgain = true;
        return;
    }
    m_listing = true;
    m_listAgain = false;
    // found is shared by the replies of every page, so each page appends to the same list; pages
    // count from 1.
    listPage(std::string(), std::make_shared<QList<ToolDescription>>(), 1);
}

void ToolServer::listPage(const std::string& cursor, std::shared_ptr<QList<ToolDescription>> found, int page)
{
    JsonRpcSession::Request request;
    request.method = "tools/list";
    request.params = cursor.empty() ? json::object() : json{{"cursor", cursor}};
    request.timeout = m_settings.requestTimeout;
    request.reply = [this, found, page, cursor](const JsonRpcSession::Outcome& outcome) {
        // A closed session ends the listing quietly; whoever closed it reports why.
        if (outcome.kind == JsonRpcSession::Outcome::Kind::closed) {
            m_listing = false;
            return;
        }
        const auto tools =
            outcome.ok() && outcome.result.is_object() ? outcome.result.find("tools") : outcome.result.end();
        if (!outcome.ok() || tools == outcome.result.end() || !tools->is_array()) {
            m_listing = false;
            const QString why =
                outcome.ok() ? QStringLiteral("The tool server's list of tools could not be read.")
                             : QStringLiteral("The tool server did not list its tools: %1").arg(outcome.sentence);
            // While starting, a failed listing fails the server; once ready, the old list stays
            // and only a log line records the problem.
            if (m_state.kind == ToolServerState::Kind::starting)
                fail(why);
            else
                appendLog(why);
            return;
        }
        for (const json& entry : *tools) {
            QString problem;
            auto tool = ToolDescription::fromJson(entry, &problem);
            // Of tools sharing a name, the first one listed is kept and the later ones are logged.
            if (tool && std::any_of(found->cbegin(), found->cend(),
                                    [&](const ToolDescription& t) { return t.name == tool->name; })) {
                problem = QStringLiteral("Left out a second tool named \"%1\".").arg(tool->name);
                tool.reset();
            }
            if (tool)
                found->append(std::move(*tool));
            else
                appendLog(problem);
        }
        const auto next = outcome.result.find("nextCursor");
        if (next != outcome.result.end() && next->is_string() && !next->get_ref<const std::string&>().empty()) {
            const std::string nextCursor = next->get<std::string>();
            // A cursor that repeats, or reaching page 100, ends the listing with what was found: a
            // server answering cursor "a" with nextCursor "a" stops after that page.
            if (nextCursor == cursor || page >= maxToolPages) {
                appendLog(QStringLiteral("The tool server's list of tools did not end; the first %1 pages were kept.")
                              .arg(page));
            } else {
                listPage(nextCursor, found, page + 1);
                return;
            }
        }
        m_listing = false;
        // No other page holds found by now, so its contents can be moved out.
        toolsListed(std::move(*found));
    };
    m_session->request(std::move(request));
}

void ToolServer::toolsListed(QList<ToolDescription> tools)
{
    m_tools = std::move(tools);
    emit toolsChanged();
    // Whoever waits for the server to be ready then sees a current list.
    if (m_listAgain && m_state.kind == ToolServerState::Kind::starting &&
        ++m_listingsWhileStarting < maxListingsWhileStarting) {
        listTools();
        return;
    }
    setState(ToolServerState::ready(int(m_tools.size())));
    if (m_listAgain)
        listToolsAgain();
}

// Throttles listings once ready: if the last started at 10000 ms and it is now 10400 ms, since is
// 400, so a listing is scheduled 600 ms later.
void ToolServer::listToolsAgain()
{
    if (m_listing) {
        m_listAgain = true;
        return;
    }
    const qint64 since = m_clock.monotonicMs() - m_changeListedAtMs;
    if (since >= listingIntervalMs) {
        m_changeListedAtMs = m_clock.monotonicMs();
        listTools();
        return;
    }
    m_listAgain = true;
    // Only one timer waits at a time; further changes just keep m_listAgain set.
    if (!m_nextListing.isActive())
        m_nextListing = m_clock.schedule(std::chrono::milliseconds(listingIntervalMs - since), this, [this] {
            // By the time the timer fires the server may have stopped or failed, so the listing is
            // made only while it is still ready and a change is pending.
            if (m_session && m_state.kind == ToolServerState::Kind::ready && m_listAgain) {
                m_changeListedAtMs = m_clock.monotonicMs();
                listTools();
            }
        });
}

void ToolServer::notification(const std::string& method, const json& params)
{
    if (method == "notifications/tools/list_changed") {
        // A change reported while the first list is on its way may not be in
        // it: a server answering concurrently can send the older list after.
        if (m_state.kind == ToolServerState::Kind::ready)
            listToolsAgain();
        else if (m_listing)
            listTools();
        return;
    }
    if (method == "notifications/message") {
        // Non-string values are shown as compact JSON: level "info" with data {"a":1} logs [info]
        // {"a":1}, and with logger "db" it logs [info] db: {"a":1}.
        const QString level = params.contains("level") ? describe(params["level"]) : QStringLiteral("info");
        const QString logger = params.contains("logger") ? describe(params["logger"]) : QString();
        const QString data = params.contains("data") ? describe(params["data"]) : QString();
        appendLog(logger.isEmpty() ? QStringLiteral("[%1] %2").arg(level, data)
                                   : QStringLiteral("[%1] %2: %3").arg(level, logger, data));
        return;
    }
    if (method == "notifications/cancelled") {
        // The server no longer wants an answer to a form it asked for.
        const auto id = params.find("requestId");
        if (id == params.end())
            return;
        // Ids are compared as JSON values; only the first match is removed, and the server gets no
        // answer for it.
        for (qsizetype i = 0; i < m_elicitationIds.size(); ++i) {
            if (m_elicitationIds.at(i).second == *id) {
                m_elicitations.removeAt(i);
                m_elicitationIds.removeAt(i);
                emit elicitationsChanged();
                return;
            }
        }
    }
}

void ToolServer::elicit(const json& id, const json& params)
{
    const auto mode = params.find("mode");
    // An absent mode counts as form mode; any other mode is refused with an invalid-params error.
    if (mode != params.end() && *mode != "form") {
        m_session->respondError(id, JsonRpcErrorCode::invalidParams, "Quorvel fills in forms only.");
        return;
    }
    QString problem;
    // nlohmann::json keeps keys sorted, so the schema is re-read from the raw bytes to keep the
    // fields in the server's order; if the raw message cannot be matched, the sorted
    // requestedSchema from params is used instead.
    const nlohmann::ordered_json ordered = orderedSchema(id);
    auto form = ordered.is_object() ? ElicitationForm::fromSchema(ordered, &problem)
                                    : ElicitationForm::fromSchema(params.value("requestedSchema", json()), &problem);
    if (!form) {
        appendLog(problem);
        m_session->respondError(id, JsonRpcErrorCode::invalidParams, problem.toStdString());
        return;
    }
    Elicitation elicitation;
    // Keys only increase, so an answer aimed at a form that was already removed finds nothing.
    elicitation.key = m_nextElicitationKey++;
    elicitation.message = params.contains("message") ? describe(params["message"]) : QString();
    elicitation.form = std::move(*form);
    m_elicitations.append(std::move(elicitation));
    // The request id goes into the parallel list at the same index as the form, paired with its
    // key.
    m_elicitationIds.append(std::make_pair(m_elicitations.last().key, id));
    emit elicitationsChanged();
}

nlohmann::ordered_json ToolServer::orderedSchema(const json& id) const
{
    using ojson = nlohmann::ordered_json;
    // Parsing without exceptions yields a discarded value on bad input; that value is neither an
    // object nor an array, so the result is null.
    const ojson message =
        ojson::parse(m_receiving.constData(), m_receiving.constData() + m_receiving.size(), nullptr, false);
    const auto schemaOf = [&id](const ojson& m) -> ojson {
        // The id is converted to json before comparing, because ordered_json and json are
        // different types. In a batch, the element whose method and id match is the one whose
        // schema is taken.
        if (!m.is_object() || m.value("method", ojson()) != "elicitation/create" || !m.contains("id") ||
            json(m["id"]) != id)
            return ojson();
        const auto params = m.find("params");
        return params != m.end() && params->is_object() ? params->value("requestedSchema", ojson()) : ojson();
    };
    if (!message.is_array())
        return schemaOf(message);
    for (const ojson& m : message) {
        if (ojson schema = schemaOf(m); !schema.is_null())
            return schema;
    }
    return ojson();
}

// The sentence is logged first, then pending requests receive it as their outcome, forms are
// dropped, the transport closes in the background, and the state becomes failed.
void ToolServer::fail(const QString& sentence)
{
    appendLog(sentence);
    if (m_session)
        m_session->closeAll(sentence);
    clearElicitations();
    detachTransport();
    setState(ToolServerState::failed(sentence));
}

// With closed set, the transport has already ended and is only deleted later. Otherwise it is
// asked to close and counted in m_ending, and ended is emitted once every transport still closing
// has reported closed. Releasing m_transport lets start run again right away.
void ToolServer::detachTransport(bool closed)
{
    if (m_transport) {
        ToolTransport* transport = m_transport.release();
        transport->disconnect(this);
        if (closed) {
            transport->deleteLater();
        } else {
            // It ends the server in the background and goes once that is done.
            connect(transport, &ToolTransport::closed, transport, &QObject::deleteLater);
            ++m_ending;
            connect(transport, &ToolTransport::closed, this, [this] {
                if (--m_ending == 0)
                    emit ended();
            });
            transport->close();
        }
    }
    if (m_session) {
        // A reply or a handler of it may be what called us: the session goes
        // after it returns, and reads nothing more meanwhile.
        m_session->silence();
        m_session.release()->deleteLater();
    }
    // The session no longer reads, so a listing of this run would never finish; resetting these
    // keeps the next start from waiting on it.
    m_listing = false;
    m_listAgain = false;
    m_nextListing.cancel();
}

void ToolServer::setState(ToolServerState state)
{
    // Setting an equal state emits nothing, so repeated calls do not cause duplicate stateChanged
    // signals.
    if (state == m_state)
        return;
    m_state = std::move(state);
    emit stateChanged();
}

void ToolServer::appendLog(const QString& line)
{
    m_log.append(line);
    emit logChanged();
}

void ToolServer::clearElicitations()
{
    // Emits only when there was something to clear.
    if (m_elicitations.isEmpty())
        return;
    m_elicitations.clear();
    m_elicitationIds.clear();
    emit elicitationsChanged();
}

}  // namespace quorvel
