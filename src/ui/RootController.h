#pragma once

#include "conversation/ChatViewModel.h"
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

class AppConfig;
class PreferenceStore;

// The root view's state: the start-up key step and the API-key prompt.
class RootController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool showAPIKeyPrompt READ showAPIKeyPrompt WRITE setShowAPIKeyPrompt NOTIFY showAPIKeyPromptChanged)
    Q_PROPERTY(QString apiKeyInput READ apiKeyInput WRITE setApiKeyInput NOTIFY apiKeyInputChanged)
    Q_PROPERTY(bool needsAPIKey READ needsAPIKey NOTIFY needsAPIKeyChanged)
    Q_PROPERTY(quorvel::ChatViewModel* viewModel READ viewModel NOTIFY viewModelChanged)

public:
    explicit RootController(QObject* parent = nullptr);
    RootController(AppConfig& config, PreferenceStore& preferences, QObject* parent = nullptr);

    bool showAPIKeyPrompt() const { return m_showAPIKeyPrompt; }
    void setShowAPIKeyPrompt(bool show);
    const QString& apiKeyInput() const { return m_apiKeyInput; }
    void setApiKeyInput(const QString& text);
    bool needsAPIKey() const;

    ChatViewModel* viewModel() const { return m_viewModel; }
    // Makes the conversation controller, once, when the view is first shown.
    Q_INVOKABLE void createViewModel();

    // Runs each time the root view is displayed: restores a stored key (which
    // starts the model fetch) or asks for one.
    Q_INVOKABLE void runStartup();
    // The prompt's Save: trims the input; a non-empty key is set and stored.
    Q_INVOKABLE void saveApiKey();

signals:
    void showAPIKeyPromptChanged();
    void apiKeyInputChanged();
    void needsAPIKeyChanged();
    void viewModelChanged();

private:
    AppConfig& m_config;
    PreferenceStore& m_preferences;
    bool m_showAPIKeyPrompt = false;
    QString m_apiKeyInput;
    ChatViewModel* m_viewModel = nullptr;
};

}  // namespace quorvel
