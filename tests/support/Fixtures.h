#pragma once

// Test data. The project's own fixtures live in tests/fixtures and are always
// there. The recorded public fixtures live beside the checkout, in
// ../shared/fixtures: CI has them, a fresh clone does not, so tests that read
// them skip with one line saying what is missing.
#include <QByteArray>
#include <QFile>
#include <QString>

#include <optional>

namespace quorvel::test {

inline QString ownFixturePath(const QString& relative)
{
    return QStringLiteral(QUORVEL_TEST_FIXTURES "/") + relative;
}

// An own fixture; empty when missing (the test's assertions then say so).
inline QByteArray readOwnFixture(const QString& relative)
{
    QFile f(ownFixturePath(relative));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline QString sharedFixturePath(const QString& relative)
{
    return QStringLiteral(QUORVEL_SHARED_FIXTURES "/") + relative;
}

// A shared fixture, or nothing when the shared folder is not beside the checkout.
inline std::optional<QByteArray> readSharedFixture(const QString& relative)
{
    QFile f(sharedFixturePath(relative));
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return f.readAll();
}

}  // namespace quorvel::test

// Reads a shared fixture into `var`, or skips the test naming what is missing.
#define QUORVEL_SHARED_FIXTURE_OR_SKIP(var, relative)                                                                  \
    const std::optional<QByteArray> var##_read = ::quorvel::test::readSharedFixture(relative);                         \
    if (!var##_read)                                                                                                   \
        GTEST_SKIP() << "skipped: " << ::quorvel::test::sharedFixturePath(relative).toStdString()                      \
                     << " is not there (the shared fixtures are not beside this checkout)";                            \
    const QByteArray& var = *var##_read
