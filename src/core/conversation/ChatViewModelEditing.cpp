// Editing a user message and regenerating answers.
#include "conversation/ChatViewModel.h"

namespace quorvel {

void ChatViewModel::editMessage(int index, const QString& newContent)
{
    if (!m_currentChat || m_isLoading || isChatServiceMissing())
        return;
    const auto& list = m_currentChat->messages;
    if (index < 0 || index >= list.size() || list[index].role != MessageRole::user)
        return;
    const QString text = newContent.trimmed();
    if (text.isEmpty())
        return;
    Chat copy = *m_currentChat;
    copy.messages.resize(index);
    replaceChat(copy);
    setCurrentChat(copy);
    setIsLoading(true);
    Message message;
    message.role = MessageRole::user;
    message.content = text;
    message.timestamp = now();
    addMessage(message);
    generateResponse();
}

void ChatViewModel::regenerateMessage(int index)
{
    if (!m_currentChat || m_isLoading || isChatServiceMissing())
        return;
    const auto& list = m_currentChat->messages;
    if (index < 0 || index >= list.size() || list[index].role != MessageRole::user)
        return;
    Chat copy = *m_currentChat;
    copy.messages.resize(index + 1);
    replaceChat(copy);
    setCurrentChat(copy);
    setIsScrollInteractionActive(false);
    newScrollToUserMessageTrigger();
    generateResponse();
}

void ChatViewModel::regenerateLastResponse()
{
    if (!m_currentChat || m_isLoading)
        return;
    const auto& list = m_currentChat->messages;
    for (qsizetype i = list.size() - 1; i >= 0; --i) {
        if (list[i].role == MessageRole::user) {
            regenerateMessage(int(i));
            return;
        }
    }
}

}  // namespace quorvel
