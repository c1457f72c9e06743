// Qt Quick Test cases for the views: each tst_*.qml file runs offscreen with
// the app's QML module imported and the platform's clock, clipboard and
// link opener replaced by fakes the cases can reach:
//   testClock.advance(ms), Pasteboard.text(), testLinks.opened
#include "platform/Platform.h"
#include "support/FakeClipboard.h"
#include "support/FakeClock.h"
#include "support/FakeUrlOpener.h"

#include <QCoreApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

Q_IMPORT_QML_PLUGIN(QuorvelPlugin)

using namespace quorvel;

class TestClock : public QObject {
    Q_OBJECT
public:
    explicit TestClock(std::shared_ptr<test::FakeClock> clock) : m_clock(std::move(clock)) {}
    Q_INVOKABLE void advance(int ms) { m_clock->advance(std::chrono::milliseconds(ms)); }

private:
    std::shared_ptr<test::FakeClock> m_clock;
};

class TestLinks : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList opened READ opened)
public:
    explicit TestLinks(std::shared_ptr<test::FakeUrlOpener> opener) : m_opener(std::move(opener)) {}
    QStringList opened() const
    {
        QStringList out;
        for (const QUrl& url : m_opener->opened)
            out << url.toString();
        return out;
    }
    Q_INVOKABLE void clear() { m_opener->opened.clear(); }

private:
    std::shared_ptr<test::FakeUrlOpener> m_opener;
};

class Setup : public QObject {
    Q_OBJECT
public slots:
    void applicationAvailable()
    {
        // The shared objects keep their files apart from the app's, and
        // favicons never leave the machine.
        QCoreApplication::setApplicationName(QStringLiteral("quorvel-test"));
        qputenv("QUORVEL_FAVICON_HOST", "http://127.0.0.1:9");
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        Platform::installClock(m_clock);
        Platform::installClipboard(std::make_shared<test::FakeClipboard>());
        Platform::installUrlOpener(m_links);
    }
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine->rootContext()->setContextProperty(QStringLiteral("testClock"), &m_testClock);
        engine->rootContext()->setContextProperty(QStringLiteral("testLinks"), &m_testLinks);
    }

private:
    std::shared_ptr<test::FakeClock> m_clock = std::make_shared<test::FakeClock>();
    std::shared_ptr<test::FakeUrlOpener> m_links = std::make_shared<test::FakeUrlOpener>();
    TestClock m_testClock{m_clock};
    TestLinks m_testLinks{m_links};
};

QUICK_TEST_MAIN_WITH_SETUP(quorvel_views, Setup)

#include "main.moc"
