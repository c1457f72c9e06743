/*
 * Keeps one row per listed server and at most one ToolServer client per row, following the list.
 * sync updates rows in place, or rebuilds them when ids change, and decides which clients to
 * retire and relaunch. launch asks the keyring for secrets and, while requests are pending, marks
 * the row as waiting; secretsSettled then makes those clients through connectRow. retire hands a
 * stopped client to m_ending until its ended signal, and shutDown spins a local event loop until
 * that set empties or the limit passes.
 */
#include "tools/ToolServerHub.h"

#include "config/ServiceKeys.h"
#include "tools/ToolServerConnector.h"
#include "tools/ToolServerList.h"

#include <QEventLoop>
#include <QMetaEnum>
#include <QTimer>

namespace quorvel {

namespace {

// What the client is made from: a change here needs a new one, while a
// change of the name alone, or of the tools' permissions, does not.
bool sameLaunch(const ToolServerEntry& a, const ToolServerEntry& b)
{
    // The name, enabled, confirmed, disabledTools and alwaysAllowed are left out: wanted() covers
    // the two flags, and the rest need no new client.
    return a.transport == b.transport && a.command == b.command && a.arguments == b.arguments &&
           a.environment == b.environment && a.workingFolder == b.workingFolder && a.url == b.url &&
           a.headers == b.headers && a.callTimeoutSeconds == b.callTimeoutSeconds;
}

}  // namespace

ToolServerHub::ToolServerHub(ToolServerList& list, ServiceKeys& secrets, Clock& clock, QObject* parent)
    : QAbstractListModel(parent), m_list(list), m_secrets(secrets), m_clock(clock)
{
    // Rows start off with no client; nothing launches before start().
    for (const auto& entry : m_list.servers())
        m_rows.append(Row{entry, nullptr, ToolServerState::off(), false});
    connect(&m_list, &ToolServerList::serversChanged, this, &ToolServerHub::sync);
    // Each change in pending keyring requests rechecks the rows waiting for secrets.
    connect(&m_secrets, &ServiceKeys::pendingRequestsChanged, this, &ToolServerHub::secretsSettled);
}

ToolServerHub::~ToolServerHub()
{
    // Servers still running are ended by their transports as they go.
    for (Row& row : m_rows)
        if (row.server) {
            // Disconnecting first keeps signals the client emits while it is destroyed from
            // reaching this object's slots.
            row.server->disconnect(this);
            delete row.server;
        }
    for (ToolServer* server : std::as_const(m_ending)) {
        server->disconnect(this);
        delete server;
    }
}

void ToolServerHub::start()
{
    // Runs only once, and never after shutDown.
    if (m_started || m_shutDown)
        return;
    m_started = true;
    for (const Row& row : std::as_const(m_rows))
        if (wanted(row.entry))
            m_queued << row.entry.id;
    launchNext();
}

void ToolServerHub::launchNext()
{
    // Starting a server forks the app, which holds this thread for a few
    // milliseconds: one server a turn of the event loop, so that frames go
    // on between them.
    while (!m_queued.isEmpty()) {
        // Each id is checked again at its turn, since the list may have changed since it was
        // queued; a row that is gone, unwanted, already running or waiting for secrets is skipped
        // without spending a turn.
        const QString id = m_queued.takeFirst();
        const qsizetype i = indexOf(id);
        if (i < 0 || m_shutDown || !wanted(m_rows[i].entry) || m_rows[i].server || m_rows[i].awaitingSecrets)
            continue;
        launch(m_rows[i]);
        rowChanged(id);
        break;
    }
    // With three queued, the first launches now and the other two follow on later turns through a
    // zero-delay timer.
    if (!m_queued.isEmpty())
        QTimer::singleShot(0, this, &ToolServerHub::launchNext);
}

bool ToolServerHub::restart(const QString& id)
{
    const qsizetype i = indexOf(id);
    if (i < 0 || !m_started || m_shutDown || !wanted(m_rows[i].entry))
        return false;
    // The old client leaves the row before the new one is made; launch may leave the row waiting
    // for secrets rather than running.
    retire(m_rows[i]);
    launch(m_rows[i]);
    rowChanged(id);
    return true;
}

ToolServerState ToolServerHub::state(const QString& id) const
{
    const qsizetype i = indexOf(id);
    if (i < 0)
        return ToolServerState::off();
    const Row& row = m_rows[i];
    return row.server ? row.server->state() : row.state;
}

ToolServer* ToolServerHub::server(const QString& id) const
{
    const qsizetype i = indexOf(id);
    return i < 0 ? nullptr : m_rows[i].server;
}

void ToolServerHub::shutDown(std::chrono::milliseconds limit)
{
    m_shutDown = true;
    for (Row& row : m_rows)
        retire(row);
    // One signal covers every row, since each is now off.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0), index(int(m_rows.size()) - 1));
    if (m_ending.isEmpty())
        return;
    QEventLoop loop;
    for (ToolServer* server : std::as_const(m_ending))
        connect(server, &ToolServer::ended, &loop, [this, &loop] {
            if (m_ending.isEmpty())
                loop.quit();
        });
    // When the limit passes, servers still ending stay in m_ending and the destructor deletes
    // them.
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    loop.exec();
}

void ToolServerHub::sync()
{
    const QList<ToolServerEntry>& entries = m_list.servers();
    // sameRows holds only for the same ids in the same order; then rows change in place, otherwise
    // the model resets.
    bool sameRows = entries.size() == m_rows.size();
    for (qsizetype i = 0; sameRows && i < entries.size(); ++i)
        sameRows = entries[i].id == m_rows[i].entry.id;

    // What each row was, for the rows that were there before.
    QHash<QString, ToolServerEntry> before;
    for (const Row& row : std::as_const(m_rows))
        before.insert(row.entry.id, row.entry);

    if (!sameRows) {
        beginResetModel();
        QList<Row> rows;
        for (const auto& entry : entries) {
            const qsizetype i = indexOf(entry.id);
            // Surviving rows keep their client, state and waiting flag; new ids start off.
            rows.append(i < 0 ? Row{entry, nullptr, ToolServerState::off(), false} : m_rows[i]);
        }
        // Rows whose id left the list are retired before they are dropped, since they were not
        // copied into the new rows.
        for (Row& row : m_rows)
            if (!m_list.server(row.entry.id))
                retire(row);
        m_rows = std::move(rows);
        endResetModel();
    }

    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        Row& row = m_rows[i];
        // Indexes match here because m_rows now mirrors the entries' order.
        const ToolServerEntry& entry = entries[i];
        const auto old = before.constFind(entry.id);
        const bool isNew = old == before.cend();
        // A new row, or any field difference under the defaulted ==, counts as a change.
        const bool changed = isNew || !(*old == entry);
        row.entry = entry;
        if (!changed)
            continue;
        if (m_started && !m_shutDown) {
            const bool running = row.server || row.awaitingSecrets;
            if (!wanted(entry)) {
                // An unwanted row is retired only when it has something to undo: a client, a wait
                // for secrets, or a shown state other than off, such as a failure.
                if (running || row.state.kind != ToolServerState::Kind::off)
                    retire(row);
            } else if (isNew || !wanted(*old) || !sameLaunch(*old, entry)) {
                retire(row);
                launch(row);
            }
        }
        // After a reset, views reread every row anyway.
        if (sameRows)
            emit dataChanged(index(int(i)), index(int(i)));
    }
}

void ToolServerHub::launch(Row& row)
{
    // A server without secrets connects at once.
    if (!row.entry.secretNames().isEmpty()) {
        m_list.loadSecrets(row.entry.id);
        // The keyring answers later; the server starts once it has.
        if (m_secrets.pendingRequests() > 0) {
            row.awaitingSecrets = true;
            row.state = ToolServerState::starting();
            return;
        }
    }
    connectRow(row);
}

void ToolServerHub::connectRow(Row& row)
{
    row.awaitingSecrets = false;
    QString problem;
    // ToolServerConnector fails when a secret has no value, and its sentence becomes the row's
    // failed state.
    auto server = ToolServerConnector::connect(row.entry, m_list.secrets(row.entry.id), m_clock, &problem, this);
    if (!server) {
        row.state = ToolServerState::failed(problem);
        return;
    }
    // Once a client exists, its own state is published and the row's is set back to off.
    row.state = ToolServerState::off();
    row.server = server.release();
    const QString id = row.entry.id;
    // The id is captured rather than the index, because a reset can move rows.
    connect(row.server, &ToolServer::stateChanged, this, [this, id] { rowChanged(id); });
    row.server->start();
}

void ToolServerHub::secretsSettled()
{
    // Nothing connects until no request at all is pending.
    if (m_secrets.pendingRequests() > 0)
        return;
    for (Row& row : m_rows) {
        if (!row.awaitingSecrets)
            continue;
        connectRow(row);
        rowChanged(row.entry.id);
    }
}

void ToolServerHub::retire(Row& row, const ToolServerState& state)
{
    row.awaitingSecrets = false;
    row.state = state;
    ToolServer* server = row.server;
    if (!server)
        return;
    row.server = nullptr;
    server->disconnect(this);
    server->stop();
    // A client with nothing ending in the background can go at once.
    if (!server->isEnding()) {
        server->deleteLater();
        return;
    }
    m_ending.insert(server);
    connect(server, &ToolServer::ended, this, [this, server] {
        m_ending.remove(server);
        server->deleteLater();
    });
}

qsizetype ToolServerHub::indexOf(const QString& id) const
{
    // A linear search; -1 when the id has no row.
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].entry.id == id)
            return i;
    return -1;
}

void ToolServerHub::rowChanged(const QString& id)
{
    const qsizetype i = indexOf(id);
    if (i >= 0)
        emit dataChanged(index(int(i)), index(int(i)));
}

int ToolServerHub::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ToolServerHub::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = m_rows[index.row()];
    // The same rule as state(): the client's state when there is one, the row's own otherwise.
    const ToolServerState current = row.server ? row.server->state() : row.state;
    switch (role) {
    case IdRole: return row.entry.id;
    case Qt::DisplayRole:
    case NameRole: return row.entry.name;
    case StateRole: return current.description();
    case StateKindRole:
        // The Kind value's key text from QMetaEnum, as listed for StateKindRole.
        return QString::fromLatin1(QMetaEnum::fromType<ToolServerState::Kind>().valueToKey(int(current.kind)));
    // Any state other than ready reports zero tools.
    case ToolCountRole: return current.kind == ToolServerState::Kind::ready ? current.toolCount : 0;
    case EnabledRole: return row.entry.enabled;
    }
    return {};
}

QHash<int, QByteArray> ToolServerHub::roleNames() const
{
    return {
        {IdRole, "serverId"},         {NameRole, "name"},           {StateRole, "state"},
        {StateKindRole, "stateKind"}, {ToolCountRole, "toolCount"}, {EnabledRole, "enabled"},
    };
}

}  // namespace quorvel
