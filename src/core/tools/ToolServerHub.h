#pragma once

#include "platform/Clock.h"
#include "tools/ToolServer.h"
#include "tools/ToolServerEntry.h"
#include "tools/ToolServerState.h"

#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>

namespace quorvel {

class ServiceKeys;
class ToolServerList;

// The app's running tool servers: one client per kept server that is
// enabled and confirmed, following the list as it changes (a server
// disabled or removed is stopped, one enabled is started). One row per kept
// server, in the list's order, with where it stands; rows change in place
// while the list keeps its order, an added or removed server resets it.
//
// A server that stops is not started again by itself: restart() does that.
// Servers are started from the thread this object lives on, and their
// parent-death signal follows that thread: it must live as long as the app
// (the main thread). Main thread only.
class ToolServerHub : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        NameRole,
        StateRole,      // one line: "Ready (3 tools)", a failure's sentence, "Off"
        StateKindRole,  // "off", "starting", "ready", "failed", "needsSignIn" or "stopped"
        ToolCountRole,
        EnabledRole,
    };

    ToolServerHub(ToolServerList& list, ServiceKeys& secrets, Clock& clock, QObject* parent = nullptr);
    ~ToolServerHub() override;

    // Starts every enabled and confirmed server, one a turn of the event
    // loop (nothing here waits for a program), and from then on follows the
    // list.
    void start();
    bool isStarted() const { return m_started; }

    // Stops the server and starts it anew with its entry and secrets as
    // they are now; false when the list has no such server or it is not
    // enabled and confirmed (or start() has not run).
    Q_INVOKABLE bool restart(const QString& id);

    ToolServerState state(const QString& id) const;
    // The running client of a server, or nullptr.
    ToolServer* server(const QString& id) const;

    // Ends every server in order (standard input closed, then SIGTERM to its
    // process group, then SIGKILL) and waits until they are gone, at most
    // for limit. Nothing starts afterwards.
    void shutDown(std::chrono::milliseconds limit);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    struct Row {
        ToolServerEntry entry;
        // The running client, owned by this object.
        ToolServer* server = nullptr;
        // Published while there is no client: off, starting (its secrets
        // asked for), or failed (it could not be made).
        ToolServerState state;
        bool awaitingSecrets = false;
    };

    void sync();
    static bool wanted(const ToolServerEntry& entry) { return entry.enabled && entry.confirmed; }
    void launchNext();
    void launch(Row& row);
    void connectRow(Row& row);
    void secretsSettled();
    // Stops the row's client and lets it end in the background.
    void retire(Row& row, const ToolServerState& state = ToolServerState::off());
    qsizetype indexOf(const QString& id) const;
    void rowChanged(const QString& id);

    ToolServerList& m_list;
    ServiceKeys& m_secrets;
    Clock& m_clock;
    QList<Row> m_rows;
    // Servers start() has yet to launch, by id.
    QStringList m_queued;
    // Clients stopped whose servers are still ending.
    QSet<ToolServer*> m_ending;
    bool m_started = false;
    bool m_shutDown = false;
};

}  // namespace quorvel
