#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

class AppConfig;

// Site icons and the names sources are shown by. Icons come from the favicon
// image service at "/ip3/" + host + ".ico"; the service's base address is
// configuration (AppConfig), and the views load icons with the engine's own
// network access, which never carries the API key.
class Favicons : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString baseAddress READ baseAddress NOTIFY baseAddressChanged)
public:
    explicit Favicons(QObject* parent = nullptr);
    Favicons(AppConfig& config, QObject* parent = nullptr);

    QString baseAddress() const;

    // The icon address for a page: the host exactly as parsed (a "www."
    // label stays); empty when the address has no host.
    Q_INVOKABLE QString address(const QString& url) const;
    static QString address(const QString& baseAddress, const QString& url);

    // The icon address for a domain as domain() gives it (the sources
    // button asks by domain).
    Q_INVOKABLE QString addressForDomain(const QString& domain) const;

    // The host without a leading "www." label, or the text itself when it is
    // not an address with a host.
    Q_INVOKABLE static QString domain(const QString& url);
    // The domains of the addresses in order, each once, at most `limit`.
    Q_INVOKABLE static QStringList uniqueDomains(const QStringList& urls, int limit = 4);

signals:
    void baseAddressChanged();

private:
    AppConfig& m_config;
};

}  // namespace quorvel
