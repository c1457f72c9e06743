// A process killed in the middle of its writes loses nothing it had
// committed: every conversation stored before reads back whole.
#include "history/HistoryDatabase.h"
#include "models/ChatVersions.h"

#include "HistoryTestData.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <cstdlib>

using namespace quorvel;
using namespace quorvel::historytest;

namespace {
const char* const kWriterVariable = "QUORVEL_HISTORY_WRITER_DB";

// The writer's n-th conversation, the same in both processes; every third
// has its last answer regenerated, the old one kept as a version.
Chat written(int n)
{
    Chat c = longChat(QStringLiteral("w%1").arg(n, 6, 10, QLatin1Char('0')), 20 + n % 30, n);
    if (n % 3 == 0) {
        Message again = c.messages.constLast();
        again.id += QStringLiteral("-again");
        again.content = QStringLiteral("Once more: ") + again.content;
        again.timestamp = again.timestamp.addSecs(60);
        ChatVersions::setAside(c, c.messages.size() - 1);
        c.messages.append(again);
    }
    return c;
}

// The child's part: writes until it is killed.
void writeUntilKilled(const QString& path)
{
    HistoryDatabase db(path);
    if (!db.open().ok())
        std::exit(2);
    const int start = qEnvironmentVariableIntValue("QUORVEL_HISTORY_WRITER_START");
    for (int n = start; n < start + 100000; ++n) {
        if (db.save(written(n)))
            std::exit(3);
        std::printf("committed %d\n", n);
        std::fflush(stdout);
    }
    std::exit(0);
}
}  // namespace

TEST(HistoryCrashSafety, AWriterKilledMidWriteLeavesEveryCommittedConversationWhole)
{
    // The same test, started again by itself below, is the writer.
    if (const QByteArray writerPath = qgetenv(kWriterVariable); !writerPath.isEmpty())
        writeUntilKilled(QString::fromLocal8Bit(writerPath));
    QTemporaryDir dir;
    const QString path = dir.filePath("history.sqlite3");
    QList<int> committed;
    int start = 0;
    // Killed at different moments, the same file each time.
    for (int round = 0; round < 3; ++round) {
        QProcess writer;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kWriterVariable, path);
        env.insert("QUORVEL_HISTORY_WRITER_START", QString::number(start));
        writer.setProcessEnvironment(env);
        writer.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=HistoryCrashSafety.*"});
        ASSERT_TRUE(writer.waitForStarted());
        int seen = 0;
        QByteArray out;
        const int wanted = 8 + 5 * round;
        while (seen < wanted && writer.state() == QProcess::Running) {
            writer.waitForReadyRead(5000);
            out += writer.readAllStandardOutput();
            seen = int(out.count("committed "));
        }
        ASSERT_EQ(writer.state(), QProcess::Running) << out.toStdString();
        QThread::usleep(1000u * (3 + 7 * round));
        writer.kill();  // SIGKILL
        writer.waitForFinished();
        out += writer.readAllStandardOutput();
        for (const QByteArray& l : out.split('\n'))
            if (l.startsWith("committed "))
                committed.append(l.mid(10).toInt());
        ASSERT_FALSE(committed.isEmpty());
        start = committed.last() + 2;  // the one being written may or may not be there
    }

    HistoryDatabase db(path);
    const auto opened = db.open();
    ASSERT_TRUE(opened.ok()) << opened.error().description.toStdString();
    EXPECT_TRUE(opened.value().setAsidePath.isEmpty());
    const auto rows = db.listRows();
    ASSERT_TRUE(rows.ok());
    QSet<QString> stored;
    for (const HistoryRow& row : rows.value())
        stored.insert(row.id);
    for (int n : committed) {
        const Chat expected = written(n);
        EXPECT_EQ(db.load(expected.id).value().otherVersions.size(), n % 3 == 0 ? 1 : 0) << n;
        ASSERT_TRUE(stored.contains(expected.id)) << n;
        EXPECT_EQ(db.load(expected.id).value(), expected) << n;
    }
    // Whatever else made it in is whole as well.
    for (const HistoryRow& row : rows.value()) {
        const Chat expected = written(row.id.mid(1).toInt());
        EXPECT_EQ(db.load(row.id).value(), expected) << row.id.toStdString();
    }
    EXPECT_TRUE(db.search("model").ok());
}
