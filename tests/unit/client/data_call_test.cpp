// A request whose whole answer is wanted at once (the model list): the body
// up to its limit, the failures before and after the head, and a call that
// is cancelled or dropped.
#include "LoopbackServer.h"

#include "client/DataCall.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTcpServer>

using namespace quorvel;
using test::LoopbackServer;
using End = LoopbackServer::Reply::End;

namespace {

// Builds a request for the model list on loopback; the tests that expect a timeout pass 300, and
// the rest keep the default of 0.
BuiltRequest get(int port, int timeoutMs = 0)
{
    BuiltRequest request;
    request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/v1/models").arg(port));
    request.timeoutMs = timeoutMs;
    return request;
}

// Starts the call and waits until it finishes; a failed wait is recorded, but the call is still
// returned for its checks.
std::unique_ptr<DataCall> finishedCall(BuiltRequest request, qsizetype maxBodyBytes)
{
    auto call = DataCall::start(std::move(request), maxBodyBytes);
    EXPECT_TRUE(test::waitUntil([&] { return call->isFinished(); }, 20000));
    return call;
}

}  // namespace

TEST(DataCall, TheBodyComesWholeUpToItsLimitAndBeyondItTheTransferStops)
{
    const std::string body(64, 'x');
    LoopbackServer exact([&](const auto&) {
        // 64 bytes with a limit of 64 must arrive whole and with no flag set.
        return LoopbackServer::Reply{test::httpResponse(body, "a/b", 201), End::close};
    });
    ASSERT_TRUE(exact.start());
    auto call = finishedCall(get(exact.port()), 64);
    ASSERT_TRUE(call->response());
    EXPECT_EQ(call->response()->info.statusCode, 201);
    EXPECT_EQ(call->response()->body.toStdString(), body);
    EXPECT_FALSE(call->response()->tooLarge);
    EXPECT_FALSE(call->response()->interruption);

    // One byte over the limit marks the response too large and leaves the body empty, not cut
    // short.
    call = finishedCall(get(exact.port()), 63);
    ASSERT_TRUE(call->response());
    EXPECT_TRUE(call->response()->tooLarge);
    EXPECT_TRUE(call->response()->body.isEmpty());

    // A body without end: reading stops at the limit and the connection goes.
    LoopbackServer endless([](const auto&) {
        // The head sends no length, so the body never ends: the client must stop reading by itself
        // and close the connection.
        LoopbackServer::Reply reply{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", End::keepOpen};
        reply.repeat = "2000\r\n" + std::string(0x2000, 'y') + "\r\n";
        reply.repeatMs = 1;
        return reply;
    });
    ASSERT_TRUE(endless.start());
    call = finishedCall(get(endless.port()), 256 * 1024);
    ASSERT_TRUE(call->response());
    EXPECT_TRUE(call->response()->tooLarge);
    EXPECT_TRUE(test::waitUntil([&] { return endless.abandoned() == 1; }, 10000));
}

TEST(DataCall, FailuresBeforeTheHeadAreErrorsAfterItInterruptions)
{
    // Nothing at all comes back.
    LoopbackServer silent([](const auto&) { return LoopbackServer::Reply{"", End::silence}; });
    ASSERT_TRUE(silent.start());
    // With no head at all the result is an error and not a response, here a timed-out URL error.
    auto call = finishedCall(get(silent.port(), 300), 1024);
    ASSERT_TRUE(call->error() && call->error()->urlError());
    EXPECT_EQ(call->error()->urlError()->code, URLError::timedOut);

    // The head and a part of the body, then silence or the connection closed.
    const std::string part = "HTTP/1.1 404 X\r\nContent-Length: 100\r\n\r\n{\"data\":";
    for (const End end : {End::silence, End::close}) {
        LoopbackServer cut([&](const auto&) { return LoopbackServer::Reply{part, end}; });
        ASSERT_TRUE(cut.start());
        call = finishedCall(get(cut.port(), 300), 1024);
        // Once the head has arrived the call keeps a response, with its status and the partial
        // body, and records the failure as an interruption: a timeout for silence, a lost
        // connection for a close.
        ASSERT_TRUE(call->response());
        EXPECT_EQ(call->response()->info.statusCode, 404);
        EXPECT_EQ(call->response()->body, "{\"data\":");
        ASSERT_TRUE(call->response()->interruption);
        EXPECT_EQ(call->response()->interruption->code,
                  end == End::silence ? URLError::timedOut : URLError::networkConnectionLost);
    }

    // Takes a free port and closes it again, so that nothing listens there and the connection is
    // refused.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const int closed = probe.serverPort();
    probe.close();
    call = finishedCall(get(closed), 1024);
    ASSERT_TRUE(call->error() && call->error()->urlError());
    EXPECT_EQ(call->error()->urlError()->code, URLError::cannotConnectToHost);
    // The refused error names the address it tried, as host:port.
    EXPECT_EQ(call->error()->urlError()->refusedAt, QStringLiteral("127.0.0.1:%1").arg(closed));
}

TEST(DataCall, ACancelledOrDroppedCallDeliversNothingAndLetsTheConnectionGo)
{
    LoopbackServer silent([](const auto&) { return LoopbackServer::Reply{"", End::silence}; });
    ASSERT_TRUE(silent.start());

    // Cancels only after the server has the request, so the test checks that the connection is let
    // go and not merely never opened.
    auto cancelled = DataCall::start(get(silent.port()), 1024);
    QSignalSpy finished(cancelled.get(), &DataCall::finished);
    ASSERT_TRUE(test::waitUntil([&] { return silent.requests().size() == 1; }, 10000));
    cancelled->cancel();
    EXPECT_TRUE(test::waitUntil([&] { return silent.abandoned() == 1; }, 10000));

    auto dropped = DataCall::start(get(silent.port()), 1024);
    ASSERT_TRUE(test::waitUntil([&] { return silent.requests().size() == 2; }, 10000));
    // Destroying the call must also let its connection go.
    dropped.reset();
    EXPECT_TRUE(test::waitUntil([&] { return silent.abandoned() == 2; }, 10000));

    // Delivers any signal still queued, so that the zero count shows that no finished signal was
    // sent after cancelling.
    QCoreApplication::processEvents();
    EXPECT_EQ(finished.count(), 0);
    EXPECT_FALSE(cancelled->isFinished());
}
