/*
 * Serves TLS on a loopback port chosen by the system, with a certificate and key read from the
 * project's fixtures. start() must succeed before port() means anything. handshakes counts started
 * handshakes, encryptedConnections counts connections handed out by the server, and received
 * collects what those connections sent.
 */
#pragma once

#include "support/Fixtures.h"

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>

namespace quorvel::test {

// A TLS server on 127.0.0.1 with a self-signed certificate, counting the
// connections whose handshake completed and the bytes it was sent after it.
class SelfSignedServer {
public:
    bool start()
    {
        const auto certificate = QSslCertificate(test::readOwnFixture("tls/self-signed-cert.pem"));
        const auto key = QSslKey(test::readOwnFixture("tls/self-signed-key.pem"), QSsl::Rsa);
        // If either fixture is missing or fails to parse, start() returns false before listening.
        if (certificate.isNull() || key.isNull())
            return false;
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setLocalCertificate(certificate);
        tls.setPrivateKey(key);
        m_server.setSslConfiguration(tls);
        QObject::connect(&m_server, &QSslServer::pendingConnectionAvailable, [this] {
            // Each time the signal fires, this takes every queued connection, not just one.
            while (auto* socket = qobject_cast<QSslSocket*>(m_server.nextPendingConnection())) {
                ++encryptedConnections;
                QObject::connect(socket, &QSslSocket::readyRead, [this, socket] { received += socket->readAll(); });
            }
        });
        QObject::connect(&m_server, &QSslServer::startedEncryptionHandshake, [this] { ++handshakes; });
        // Port 0 lets the system pick a free port; port() reads back the one it chose.
        return m_server.listen(QHostAddress::LocalHost, 0);
    }
    int port() const { return m_server.serverPort(); }

    int handshakes = 0;
    int encryptedConnections = 0;
    QByteArray received;

private:
    QSslServer m_server;
};

}  // namespace quorvel::test
