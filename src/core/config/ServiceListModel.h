#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QStringList>

namespace quorvel {

class AppConfig;

// The services as the settings list them, one row per service in the order
// the configuration offers them. Rows change in place while the list keeps
// its order; an added or removed service resets it.
class ServiceListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        NameRole,
        UrlRole,
        ProtocolRole,          // "responses", "chat-completions" or "auto"
        ResolvedProtocolRole,  // what an automatic service was found to speak, or ""
        NeedsKeyRole,
        KeyStatusRole,  // "keyring", "file" or "none"
        KeyNoteRole,    // where the key is kept, as a sentence, or ""
        IsCurrentRole,
        IsSavedRole,  // false for the run's own service (command line, demo)
        FromCommandLineRole,  // the service --api-host (or QUORVEL_API_HOST) made for the run
        OffersWebSearchRole,
        TestStateRole,    // "", "testing", "ok" or "failed"
        TestMessageRole,  // what the last connection test found
    };

    static inline const QString kKeyringNote = QStringLiteral("Stored in the system keyring.");
    static inline const QString kFileNote =
        QStringLiteral("Stored in the preference file: no system keyring is available.");
    // A keyring is there but did not take the key: its prompt was cancelled
    // (or left open past the limit), or it refused.
    static inline const QString kNotTakenNote =
        QStringLiteral("Stored in the preference file, readable only by you: the system keyring did not take it.");

    explicit ServiceListModel(AppConfig& config, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The row of a service, or -1.
    Q_INVOKABLE int indexOf(const QString& serviceId) const;
    // "keyring", "file" or "none" for a service.
    QString keyStatus(const QString& serviceId) const;
    void setTestResult(const QString& serviceId, const QString& state, const QString& message);

private:
    void sync();

    AppConfig& m_config;
    QStringList m_ids;
    QHash<QString, QPair<QString, QString>> m_tests;
};

}  // namespace quorvel
