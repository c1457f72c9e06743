/*
 * Publishes the shared configuration objects to QML as singleton instances of Quorvel.Core 1.0. It
 * also registers the types that QML may receive from other objects but never create. A static flag
 * turns every call after the first into a no-op.
 */
#include "UiRegistration.h"

#include "config/AppConfig.h"
#include "config/NetworkMonitor.h"
#include "config/ServiceListModel.h"
#include "config/ServiceSettings.h"
#include "config/SettingsManager.h"
#include "conversation/ChatViewModel.h"
#include "conversation/ErrorWording.h"

#include <QQmlEngine>

namespace quorvel {

void registerCoreSingletons()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    qmlRegisterSingletonInstance("Quorvel.Core", 1, 0, "AppConfig", &AppConfig::shared());
    qmlRegisterSingletonInstance("Quorvel.Core", 1, 0, "SettingsManager", &SettingsManager::shared());
    // The error formatter is set before ServiceSettings is published, so the instance QML reaches
    // already has it.
    ServiceSettings::shared().setErrorWording(&ErrorWording::formatUserFriendlyError);
    qmlRegisterSingletonInstance("Quorvel.Core", 1, 0, "ServiceSettings", &ServiceSettings::shared());
    // Uncreatable: QML can use instances handed out by their owners, but constructing one from QML
    // fails with this message.
    qmlRegisterUncreatableType<ServiceListModel>("Quorvel.Core", 1, 0, "ServiceListModel",
                                                 QStringLiteral("published by ServiceSettings"));
    qmlRegisterUncreatableType<ChatViewModel>("Quorvel.Core", 1, 0, "ChatViewModel",
                                              QStringLiteral("made by the root view"));
    qmlRegisterUncreatableType<NetworkMonitor>("Quorvel.Core", 1, 0, "NetworkMonitor",
                                               QStringLiteral("published by AppConfig"));
}

}  // namespace quorvel
