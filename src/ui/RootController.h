#pragma once

#include "conversation/ChatViewModel.h"
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

class AppConfig;
class PreferenceStore;

// The root view's state: the start-up key step and the API-key prompt, which
// asks for the key of one service: the current one at start, or one that
// refused a request for want of a key.
class RootController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool showAPIKeyPrompt READ showAPIKeyPrompt WRITE setShowAPIKeyPrompt NOTIFY showAPIKeyPromptChanged)
    Q_PROPERTY(QString apiKeyInput READ apiKeyInput WRITE setApiKeyInput NOTIFY apiKeyInputChanged)
    Q_PROPERTY(bool needsAPIKey READ needsAPIKey NOTIFY needsAPIKeyChanged)
    Q_PROPERTY(quorvel::ChatViewModel* viewModel READ viewModel NOTIFY viewModelChanged)
    Q_PROPERTY(QString apiKeyServiceId READ apiKeyServiceId NOTIFY apiKeyServiceChanged)
    // The service the prompt asks for, named only when there are several.
    Q_PROPERTY(QString apiKeyServiceName READ apiKeyServiceName NOTIFY apiKeyServiceChanged)
    Q_PROPERTY(QString apiKeyPromptMessage READ apiKeyPromptMessage NOTIFY apiKeyServiceChanged)

public:
    explicit RootController(QObject* parent = nullptr);
    RootController(AppConfig& config, PreferenceStore& preferences, QObject* parent = nullptr);

    bool showAPIKeyPrompt() const { return m_showAPIKeyPrompt; }
    void setShowAPIKeyPrompt(bool show);
    const QString& apiKeyInput() const { return m_apiKeyInput; }
    void setApiKeyInput(const QString& text);
    bool needsAPIKey() const;
    const QString& apiKeyServiceId() const { return m_promptServiceId; }
    QString apiKeyServiceName() const;
    // "Enter your API key to start chatting.", naming the service when there
    // are several.
    QString apiKeyPromptMessage() const;

    ChatViewModel* viewModel() const { return m_viewModel; }
    // Makes the conversation controller, once, when the view is first shown.
    Q_INVOKABLE void createViewModel();

    // Runs each time the root view is displayed: finds the stored keys
    // (which starts the model fetch) and asks for the current service's key
    // when it needs one and none is found. The keyring may take a moment;
    // the prompt then waits for its answer, the window does not.
    Q_INVOKABLE void runStartup();
    // The prompt's Save: trims the input; a non-empty key is set and kept
    // for the prompt's service.
    Q_INVOKABLE void saveApiKey();
    // Asks for a service's key (a service without one was refused).
    void promptForKey(const QString& serviceId);

signals:
    void showAPIKeyPromptChanged();
    void apiKeyInputChanged();
    void needsAPIKeyChanged();
    void viewModelChanged();
    void apiKeyServiceChanged();

private:
    void askIfStillMissing(const QString& serviceId);

    AppConfig& m_config;
    PreferenceStore& m_preferences;
    bool m_showAPIKeyPrompt = false;
    QString m_apiKeyInput;
    QString m_promptServiceId;
    ChatViewModel* m_viewModel = nullptr;
    QMetaObject::Connection m_waitForKeyring;
};

}  // namespace quorvel
