#include "RootController.h"

#include "config/AppConfig.h"
#include "conversation/ChatViewModel.h"
#include "platform/Platform.h"
#include "platform/PreferenceStore.h"

namespace quorvel {

RootController::RootController(QObject* parent)
    : RootController(AppConfig::shared(), Platform::preferences(), parent)
{
}

RootController::RootController(AppConfig& config, PreferenceStore& preferences, QObject* parent)
    : QObject(parent), m_config(config), m_preferences(preferences)
{
    connect(&m_config, &AppConfig::apiKeyChanged, this, &RootController::needsAPIKeyChanged);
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

void RootController::createViewModel()
{
    if (m_viewModel)
        return;
    m_viewModel = new ChatViewModel(this);
    emit viewModelChanged();
}

void RootController::runStartup()
{
    const auto stored = m_preferences.stringValue(AppConfig::kApiKeyKey);
    if (stored && !stored->isEmpty()) {
        m_config.setApiKey(*stored);
        return;
    }
    if (m_config.needsAPIKey())
        setShowAPIKeyPrompt(true);
}

void RootController::saveApiKey()
{
    const QString key = m_apiKeyInput.trimmed();
    if (key.isEmpty())
        return;
    m_config.setApiKey(key);
    m_preferences.setValue(AppConfig::kApiKeyKey, key);
}

}  // namespace quorvel
