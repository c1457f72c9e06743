/*
 * Drives the API-key prompt from configuration and view-model signals. Key and service changes
 * from the config are relayed as this object's property notifications, and a keyRequired from the
 * config or an apiKeyRequested from the view model both open the prompt for the named service. At
 * start-up the stored keys are restored. If the current service still lacks a key, the prompt
 * opens at once, or waits until the keyring stops looking. Saving hands the trimmed input to the
 * config for the prompt's service.
 */
#include "RootController.h"

#include "config/AppConfig.h"
#include "conversation/ChatViewModel.h"
#include "platform/Platform.h"
#include "platform/PreferenceStore.h"

namespace quorvel {

RootController::RootController(QObject* parent) : RootController(AppConfig::shared(), Platform::preferences(), parent)
{
}

RootController::RootController(AppConfig& config, PreferenceStore& preferences, QObject* parent)
    : QObject(parent), m_config(config), m_preferences(preferences)
{
    // needsAPIKey keeps no state here; it is read from the config each time, so relaying the
    // signal is enough.
    connect(&m_config, &AppConfig::apiKeyChanged, this, &RootController::needsAPIKeyChanged);
    connect(&m_config, &AppConfig::servicesChanged, this, &RootController::apiKeyServiceChanged);
    connect(&m_config, &AppConfig::keyRequired, this, &RootController::promptForKey);
}

void RootController::setShowAPIKeyPrompt(bool show)
{
    if (show == m_showAPIKeyPrompt)
        return;
    m_showAPIKeyPrompt = show;
    emit showAPIKeyPromptChanged();
}

void RootController::setApiKeyInput(const QString& text)
{
    if (text == m_apiKeyInput)
        return;
    m_apiKeyInput = text;
    emit apiKeyInputChanged();
}

bool RootController::needsAPIKey() const
{
    return m_config.needsAPIKey();
}

QString RootController::apiKeyServiceName() const
{
    const Service* service = m_config.service(m_promptServiceId);
    // With a single service the name stays empty and the message stays generic; an id naming no
    // service also gives an empty name.
    if (!service || m_config.services().size() < 2)
        return QString();
    return service->name;
}

QString RootController::apiKeyPromptMessage() const
{
    const QString name = apiKeyServiceName();
    return name.isEmpty() ? QStringLiteral("Enter your API key to start chatting.")
                          : QStringLiteral("Enter your API key for %1 to start chatting.").arg(name);
}

void RootController::createViewModel()
{
    if (m_viewModel)
        return;
    m_viewModel = new ChatViewModel(this);
    connect(m_viewModel, &ChatViewModel::apiKeyRequested, this, &RootController::promptForKey);
    emit viewModelChanged();
}

void RootController::runStartup()
{
    m_config.restoreKeys();
    askIfStillMissing(m_config.currentServiceId());
}

void RootController::askIfStillMissing(const QString& serviceId)
{
    // Drops any earlier keyring wait, so at most one watcher is connected and a repeated
    // runStartup replaces it rather than adding one.
    disconnect(m_waitForKeyring);
    if (!m_config.serviceNeedsKey(serviceId))
        return;
    if (!m_config.isLookingForKey(serviceId)) {
        promptForKey(serviceId);
        return;
    }
    // Asked once the keyring has answered (or given up), if still missing.
    m_waitForKeyring = connect(&m_config.keys(), &ServiceKeys::locationChanged, this, [this, serviceId] {
        // Location changes are ignored while the keyring is still looking; once it stops, the
        // recursive call drops this watcher and prompts only if the key is still missing.
        if (!m_config.isLookingForKey(serviceId))
            askIfStillMissing(serviceId);
    });
}

void RootController::promptForKey(const QString& serviceId)
{
    if (!m_config.service(serviceId))
        return;
    // The service signal goes out only when the id really changes; the prompt is shown either way.
    if (serviceId != m_promptServiceId) {
        m_promptServiceId = serviceId;
        emit apiKeyServiceChanged();
    }
    setShowAPIKeyPrompt(true);
}

void RootController::saveApiKey()
{
    const QString key = m_apiKeyInput.trimmed();
    if (key.isEmpty())
        return;
    // Falls back to the current service when the prompt's id is empty or no longer names a known
    // service.
    const QString serviceId = m_config.service(m_promptServiceId) ? m_promptServiceId : m_config.currentServiceId();
    m_config.storeServiceKey(serviceId, key);
}

}  // namespace quorvel
