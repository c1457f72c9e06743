/*
 * Presents the configuration's services as a flat list model for the settings screen, one row per
 * service id. The constructor takes a snapshot of the ids in the order AppConfig::services() gives
 * them. sync runs on service, current-service and keyring changes: it resets the model when the
 * ids or their order differ, and otherwise refreshes every row. data looks each row's service up
 * by id when it is read. Connection-test results live only in m_tests; they are set row by row and
 * pruned when a reset drops their service.
 */
#include "config/ServiceListModel.h"

#include "config/AppConfig.h"

namespace quorvel {

ServiceListModel::ServiceListModel(AppConfig& config, QObject* parent) : QAbstractListModel(parent), m_config(config)
{
    // The snapshot must follow services() order, because rows index into m_ids and indexOf maps
    // ids back to rows.
    for (const auto& s : m_config.services())
        m_ids << s.id;
    connect(&m_config, &AppConfig::servicesChanged, this, &ServiceListModel::sync);
    connect(&m_config, &AppConfig::currentServiceChanged, this, &ServiceListModel::sync);
    // A key in the file is there for want of a keyring or because the one
    // there did not take it: the note tells which.
    connect(&m_config.keys(), &ServiceKeys::keyringAvailabilityChanged, this, &ServiceListModel::sync);
}

void ServiceListModel::sync()
{
    QStringList ids;
    for (const auto& s : m_config.services())
        ids << s.id;
    // Order counts too: going from [a, b] to [b, a] resets the model just as an added or removed
    // id does.
    if (ids != m_ids) {
        beginResetModel();
        m_ids = ids;
        // Keeps only the test results of ids still listed, so m_tests does not grow with services
        // that are gone.
        for (auto it = m_tests.begin(); it != m_tests.end();)
            it = m_ids.contains(it.key()) ? std::next(it) : m_tests.erase(it);
        endResetModel();
        return;
    }
    // Any row's name, key note or current flag may have changed, so the whole range is reported;
    // an empty list has no valid range, so nothing is emitted.
    if (!m_ids.isEmpty())
        emit dataChanged(index(0), index(int(m_ids.size()) - 1));
}

int ServiceListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: a valid parent has no children.
    return parent.isValid() ? 0 : int(m_ids.size());
}

int ServiceListModel::indexOf(const QString& serviceId) const
{
    // -1 when the id is not in the snapshot.
    return int(m_ids.indexOf(serviceId));
}

QString ServiceListModel::keyStatus(const QString& serviceId) const
{
    switch (m_config.keyLocation(serviceId)) {
    case ServiceKeys::Location::keyring: return QStringLiteral("keyring");
    case ServiceKeys::Location::file: return QStringLiteral("file");
    case ServiceKeys::Location::none: break;
    }
    return QStringLiteral("none");
}

void ServiceListModel::setTestResult(const QString& serviceId, const QString& state, const QString& message)
{
    // The result is stored even for an id without a row; only a listed row is signalled, and only
    // for the two test roles.
    m_tests.insert(serviceId, {state, message});
    const int row = indexOf(serviceId);
    if (row >= 0)
        emit dataChanged(index(row), index(row), {TestStateRole, TestMessageRole});
}

QVariant ServiceListModel::data(const QModelIndex& index, int role) const
{
    // Rows come from the snapshot, so they are checked against m_ids, not against the
    // configuration.
    if (!index.isValid() || index.row() >= m_ids.size())
        return {};
    const QString& id = m_ids[index.row()];
    const Service* s = m_config.service(id);
    // The service can leave the configuration before sync has run; such a row gives an empty
    // value.
    if (!s)
        return {};
    switch (role) {
    case IdRole: return s->id;
    // The display role falls through to the name, so plain views show it.
    case Qt::DisplayRole:
    case NameRole: return s->name;
    case UrlRole: return s->url;
    case ProtocolRole: return serviceProtocolName(s->protocol);
    case ResolvedProtocolRole: return s->resolvedProtocol ? serviceProtocolName(*s->resolvedProtocol) : QString();
    case NeedsKeyRole: return s->needsKey;
    case KeyStatusRole: return keyStatus(id);
    case KeyNoteRole: {
        const QString status = keyStatus(id);
        // A key in the file while a keyring has been seen means that keyring did not take it;
        // otherwise there was no keyring.
        if (status == QLatin1String("file"))
            return m_config.keys().keyringSeen() ? kNotTakenNote : kFileNote;
        return status == QLatin1String("keyring") ? kKeyringNote : QString();
    }
    case IsCurrentRole: return id == m_config.currentServiceId();
    case IsSavedRole: return m_config.isSavedService(id);
    case FromCommandLineRole: return m_config.isCommandLineService(id);
    case OffersWebSearchRole: return s->offersWebSearch();
    // An untested service gives empty strings, because value() returns a default pair.
    case TestStateRole: return m_tests.value(id).first;
    case TestMessageRole: return m_tests.value(id).second;
    default: return {};
    }
}

QHash<int, QByteArray> ServiceListModel::roleNames() const
{
    // These are the names QML delegates bind to; each Role needs an entry here to be reachable
    // from QML.
    return {{IdRole, "serviceId"},
            {NameRole, "name"},
            {UrlRole, "url"},
            {ProtocolRole, "protocol"},
            {ResolvedProtocolRole, "resolvedProtocol"},
            {NeedsKeyRole, "needsKey"},
            {KeyStatusRole, "keyStatus"},
            {KeyNoteRole, "keyNote"},
            {IsCurrentRole, "isCurrent"},
            {IsSavedRole, "isSaved"},
            {FromCommandLineRole, "fromCommandLine"},
            {OffersWebSearchRole, "offersWebSearch"},
            {TestStateRole, "testState"},
            {TestMessageRole, "testMessage"}};
}

}  // namespace quorvel
