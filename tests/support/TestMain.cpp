// The main of every unit test executable: an offscreen application object
// for the tests that need an event loop, fonts or images.
#include "platform/Platform.h"
#include "platform/UnavailableSecretStore.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Favicons never leave the machine in tests; views that load one from
    // here get nothing and show their placeholder.
    qputenv("QUORVEL_FAVICON_HOST", "http://127.0.0.1:9");
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("quorvel-test"));
    // Nor do keys: no test reads or writes the desktop keyring of whoever
    // runs it; tests of the keyring path bring their own.
    quorvel::Platform::installSecretStore(std::make_shared<quorvel::UnavailableSecretStore>());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
