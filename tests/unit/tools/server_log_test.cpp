/*
 * Checks that ServerLog keeps only its latest lines within both a line count and a byte bound, and
 * that one overlong line is shortened rather than pushing out what came before.
 */
#include "tools/ServerLog.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(ServerLog, KeepsTheLastLinesWithinItsBytes)
{
    ServerLog log;
    for (int i = 0; i < 300; ++i)
        log.append(QString::number(i));
    EXPECT_EQ(log.lines().size(), ServerLog::maxLines);
    EXPECT_EQ(log.lines().first(), QStringLiteral("100"));
    EXPECT_EQ(log.lastLine(), QStringLiteral("299"));

    // Long lines: the byte bound holds before the line count does.
    for (int i = 0; i < 100; ++i)
        log.append(QString(1500, QLatin1Char('a' + i % 26)));
    EXPECT_LE(log.size(), ServerLog::maxBytes);
    EXPECT_LT(log.lines().size(), 100);
    EXPECT_EQ(log.lastLine(), QString(1500, QLatin1Char('a' + 99 % 26)));
}

TEST(ServerLog, CutsAnOverlongLineInsteadOfLosingTheRest)
{
    ServerLog log;
    log.append(QStringLiteral("before"));
    log.append(QString(10 * 1024 * 1024, QLatin1Char('x')));
    ASSERT_EQ(log.lines().size(), 2);
    EXPECT_EQ(log.lines().first(), QStringLiteral("before"));
    // The 10 MiB line is kept as maxLineLength + 1 characters, after the earlier line.
    EXPECT_EQ(log.lastLine().size(), ServerLog::maxLineLength + 1);
}

}  // namespace
}  // namespace quorvel
