// Certificate errors are never ignored: a service whose certificate does not
// verify gets no request, on any path of the client.
#include "client/OpenAI.h"
#include "support/SelfSignedServer.h"
#include "support/Wait.h"

#include <QSslSocket>

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

// Skipping rather than failing keeps a build without a TLS backend green, since the self-signed
// server could not complete a handshake there.
TEST(Tls, AServiceWithAnUntrustedCertificateGetsNoRequest)
{
    if (!QSslSocket::supportsSsl())
        GTEST_SKIP() << "no TLS backend in this Qt installation";
    test::SelfSignedServer server;
    ASSERT_TRUE(server.start()) << "the certificate fixture tests/fixtures/tls is missing";

    Configuration c;
    c.token = "sk-must-not-leak";
    c.scheme = "https";
    c.host = "127.0.0.1";
    c.port = server.port();
    c.timeoutInterval = 20;
    OpenAI client(c);

    AudioTranscriptionQuery query;
    query.file = "audio";
    // A transcription upload carries both the bearer token and a multipart body, so it shows that
    // nothing of either goes out before the certificate check.
    auto call = client.audioTranscriptions(query);
    ASSERT_TRUE(test::waitUntil([&] { return call->isFinished(); }));
    ASSERT_TRUE(call->error().has_value());
    ASSERT_NE(call->error()->urlError(), nullptr) << call->error()->description().toStdString();
    EXPECT_EQ(call->error()->urlError()->code, URLError::secureConnectionFailed);
    // At least one handshake shows the error came from verification and not from a port that
    // refused the connection.
    EXPECT_GE(server.handshakes, 1) << "the client did reach the server";
    EXPECT_FALSE(server.received.contains("sk-must-not-leak"));
    // An empty record also rules out headers and the request line, not only the token.
    EXPECT_TRUE(server.received.isEmpty());
}

}  // namespace
