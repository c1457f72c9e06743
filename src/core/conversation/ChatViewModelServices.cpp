// The services conversations talk to: each conversation's requests go to its
// own service's client. A conversation without messages goes with the
// current service and model; once it has messages it keeps its own, and one
// whose service is not set up here sends nothing until the user chooses.
#include "conversation/ChatViewModel.h"

#include "client/OpenAI.h"
#include "config/AppConfig.h"

namespace quorvel {

namespace {
bool sameModel(const ModelType& a, const ModelType& b)
{
    return a.id == b.id && a.displayName == b.displayName && a.isMultimodal == b.isMultimodal;
}
}  // namespace

QString ChatViewModel::currentServiceName() const
{
    const Service* service = m_env.config->service(m_currentServiceId);
    return service ? service->name : QString();
}

QString ChatViewModel::newChatServiceName() const
{
    return m_env.config->currentServiceName();
}

bool ChatViewModel::isWebSearchAvailable() const
{
    const Service* service = m_env.config->service(m_currentServiceId);
    return !service || service->offersWebSearch();
}

bool ChatViewModel::offersWebSearch(const Chat& chat) const
{
    const Service* service = m_env.config->service(serviceIdOf(chat));
    return !service || service->offersWebSearch();
}

QList<ModelType> ChatViewModel::currentChatModels() const
{
    if (!m_env.config->service(m_currentServiceId))
        return {};
    return m_env.config->modelsOf(m_currentServiceId);
}

ModelType ChatViewModel::newChatModel() const
{
    const auto& configured = m_env.config->currentModel();
    return configured ? *configured : m_currentModel;
}

ModelType ChatViewModel::modelFor(const Chat& chat) const
{
    ModelType model = chat.modelType.id.isEmpty() ? newChatModel() : chat.modelType;
    for (const auto& m : m_env.config->modelsOf(serviceIdOf(chat))) {
        if (m.id == model.id) {
            model.isMultimodal = m.isMultimodal;
            break;
        }
    }
    return model;
}

QString ChatViewModel::serviceIdOf(const Chat& chat) const
{
    if (chat.isBlankChat())
        return m_env.config->currentServiceId();
    // Never the current service in its place: its history is not the
    // current service's to read.
    return chat.serviceId.value_or(QString());
}

bool ChatViewModel::isServiceMissing(const Chat& chat) const
{
    return !chat.isBlankChat() && !m_env.config->service(serviceIdOf(chat));
}

bool ChatViewModel::bindToCurrentService(Chat& chat) const
{
    if (!chat.isBlankChat())
        return false;
    const QString serviceId = m_env.config->currentServiceId();
    const ModelType model = newChatModel();
    if (chat.serviceId == serviceId && sameModel(chat.modelType, model))
        return false;
    chat.serviceId = serviceId;
    chat.modelType = model;
    return true;
}

void ChatViewModel::followChatOnScreen()
{
    if (!m_currentChat)
        return;
    if (Chat bound = *m_currentChat; bindToCurrentService(bound)) {
        replaceChat(bound);
        m_currentChat = bound;
        emit currentChatChanged();
    }
    const QString serviceId = serviceIdOf(*m_currentChat);
    const bool serviceChanged = serviceId != m_currentServiceId;
    if (serviceChanged) {
        m_currentServiceId = serviceId;
        setupClient();
        // Its model picker lists what its own service offers.
        if (m_env.config->service(serviceId))
            m_env.config->fetchModelsOnce(serviceId);
    }
    const ModelType model = modelFor(*m_currentChat);
    if (!sameModel(model, m_currentModel)) {
        m_currentModel = model;
        emit currentModelChanged();
    }
    if (serviceChanged) {
        emit currentServiceChanged();
        emit currentChatModelsChanged();
    }
}

std::shared_ptr<OpenAI> ChatViewModel::clientFor(const QString& serviceId)
{
    // A service that is gone keeps no client: nothing more goes to it.
    if (!m_env.config->service(serviceId)) {
        m_clients.remove(serviceId);
        return nullptr;
    }
    if (const auto it = m_clients.constFind(serviceId); it != m_clients.cend() && *it)
        return *it;
    auto client = m_env.config->makeClient(serviceId);
    if (client)
        m_clients.insert(serviceId, client);
    return client;
}

std::shared_ptr<OpenAI> ChatViewModel::clientForChat(const Chat& chat)
{
    const QString serviceId = serviceIdOf(chat);
    if (serviceId != m_currentServiceId)
        return clientFor(serviceId);
    if (!m_client)
        setupClient();
    return m_client;
}

bool ChatViewModel::renewClientForChat(const QString& chatId)
{
    const Chat* chat = findChat(chatId);
    const QString serviceId = chat ? serviceIdOf(*chat) : m_currentServiceId;
    m_clients.remove(serviceId);
    if (serviceId == m_currentServiceId) {
        setupClient();
        return m_client != nullptr;
    }
    return clientFor(serviceId) != nullptr;
}

void ChatViewModel::keyRefused(const QString& chatId)
{
    const Chat* chat = findChat(chatId);
    const QString serviceId = chat ? serviceIdOf(*chat) : m_currentServiceId;
    // A wrong key keeps its sentence; a missing one is asked for.
    if (m_env.config->service(serviceId) && !m_env.config->serviceKey(serviceId))
        emit apiKeyRequested(serviceId);
}

void ChatViewModel::changeService(const QString& serviceId)
{
    // The conversation on screen follows through followChatOnScreen when it
    // has no messages; an answer already arriving keeps its client.
    m_env.config->setCurrentService(serviceId);
}

void ChatViewModel::continueWithCurrentService()
{
    if (!m_currentChat || !isServiceMissing(*m_currentChat) || isAnswering(m_currentChat->id))
        return;
    Chat copy = *m_currentChat;
    copy.serviceId = m_env.config->currentServiceId();
    copy.modelType = newChatModel();
    storeChat(copy);
    followChatOnScreen();
    emit chatAtRest(copy);
}

}  // namespace quorvel
