// Sending a message and running, cancelling and ending the streamed answer.
#include "conversation/ChatViewModel.h"

#include "conversation/GenerationTask.h"
#include "platform/Clock.h"

namespace quorvel {

void ChatViewModel::sendMessage(const QString& text)
{
    if (m_isLoading)
        return;
    if (text.trimmed().isEmpty() && m_pendingAttachments.isEmpty())
        return;
    setIsLoading(true);
    const QList<Attachment> attachments = m_pendingAttachments;
    clearPendingAttachments();
    Message message;
    message.role = MessageRole::user;
    message.content = text;  // as typed, untrimmed
    message.timestamp = now();
    message.attachments = attachments;
    addMessage(message);
    generateResponse();
}

void ChatViewModel::generateResponse()
{
    setIsLoading(true);
    Message placeholder;
    placeholder.role = MessageRole::assistant;
    placeholder.timestamp = now();
    addMessage(placeholder);
    if (m_currentChat) {
        Chat copy = *m_currentChat;
        copy.hasActiveStream = true;
        replaceChat(copy);
        setCurrentChat(copy);
    }
    const std::optional<QString> target = m_currentChat ? std::optional(m_currentChat->id) : std::nullopt;
    if (m_currentTask) {
        QPointer<GenerationTask> previous = m_currentTask;
        m_currentTask = nullptr;
        previous->cancel();
    }
    auto* task = new GenerationTask(*this, target);
    m_currentTask = task;
    task->start();
}

void ChatViewModel::cancelGeneration()
{
    if (m_currentTask) {
        QPointer<GenerationTask> task = m_currentTask;
        m_currentTask = nullptr;
        task->cancel();
    }
    setIsLoading(false);
    setThinkingSummary(QString());
    setWebSearchSummary(QString());
    if (m_currentChat) {
        Chat copy = *m_currentChat;
        copy.hasActiveStream = false;
        replaceChat(copy);
        setCurrentChat(copy);
    }
}

void ChatViewModel::generationEnded(GenerationTask* task)
{
    if (m_currentTask == task)
        m_currentTask = nullptr;
    task->deleteLater();
}

}  // namespace quorvel
