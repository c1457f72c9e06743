// The services conversations talk to: each conversation's requests go to its
// own service's client.
#include "conversation/ChatViewModel.h"

#include "client/OpenAI.h"
#include "config/AppConfig.h"

namespace quorvel {

QString ChatViewModel::currentServiceName() const
{
    const Service* service = m_env.config->service(m_currentServiceId);
    return service ? service->name : QString();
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

ModelType ChatViewModel::modelFor(const Chat& chat) const
{
    ModelType model = chat.modelType.id.isEmpty() ? m_currentModel : chat.modelType;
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
    if (chat.serviceId && m_env.config->service(*chat.serviceId))
        return *chat.serviceId;
    return m_currentServiceId;
}

std::shared_ptr<OpenAI> ChatViewModel::clientFor(const QString& serviceId)
{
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
    if (!m_env.config->serviceKey(serviceId))
        emit apiKeyRequested(serviceId);
}

void ChatViewModel::changeService(const QString& serviceId, bool shouldUpdateChat)
{
    if (serviceId == m_currentServiceId || !m_env.config->service(serviceId))
        return;
    // Like a model change: for the requests that follow; an answer already
    // arriving keeps the client it was asked with.
    m_currentServiceId = serviceId;
    m_env.config->setCurrentService(serviceId);
    if (m_client)
        setupClient();
    emit currentServiceChanged();
    if (!shouldUpdateChat || !m_currentChat)
        return;
    Chat copy = *m_currentChat;
    copy.serviceId = serviceId;
    storeChat(copy);
    // The conversation goes on with a model the new service offers.
    const auto& offered = m_env.config->availableModels();
    const bool kept =
        std::any_of(offered.cbegin(), offered.cend(), [&](const ModelType& m) { return m.id == m_currentModel.id; });
    if (!kept && m_env.config->currentModel())
        changeModel(*m_env.config->currentModel(), true);
}

void ChatViewModel::followCurrentService()
{
    const QString serviceId = m_env.config->currentServiceId();
    if (serviceId != m_currentServiceId)
        changeService(serviceId, true);
}

}  // namespace quorvel
