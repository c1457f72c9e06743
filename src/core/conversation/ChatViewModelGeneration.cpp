// Sending a message and running, cancelling and ending the streamed answers.
#include "conversation/ChatViewModel.h"

#include "conversation/GenerationTask.h"
#include "platform/Clock.h"
#include "streaming/ThinkingSummaryService.h"

namespace quorvel {

void ChatViewModel::sendMessage(const QString& text)
{
    if (m_isLoading)
        return;
    if (text.trimmed().isEmpty() && m_pendingAttachments.isEmpty())
        return;
    // Messages added before the stored ones are read would replace them.
    if (m_currentChat && m_currentChat->needsLoading())
        return;
    // Its history goes to no service but its own: the user chooses first.
    if (isChatServiceMissing())
        return;
    // The first message goes with the service and model the settings show.
    followChatOnScreen();
    setIsLoading(true);
    const QList<Attachment> attachments = m_pendingAttachments;
    clearPendingAttachments();
    Message message;
    message.role = MessageRole::user;
    message.content = text;  // as typed, untrimmed
    // Kept for the conversation's life: not with the spare room a text built
    // by appending has (a pasted megabyte arrives in a buffer of two).
    message.content.squeeze();
    message.timestamp = now();
    message.attachments = attachments;
    addMessage(message);
    generateResponse();
}

void ChatViewModel::generateResponse()
{
    if (!m_currentChat)
        return;
    setIsLoading(true);
    Message placeholder;
    placeholder.role = MessageRole::assistant;
    placeholder.timestamp = now();
    if (const QString model = modelFor(*m_currentChat).id; !model.isEmpty())
        placeholder.model = model;
    addMessage(placeholder);
    Chat copy = *m_currentChat;
    copy.hasActiveStream = true;
    storeChat(copy);
    // Kept with the question and without the answer to come: a run that
    // ends before the answer does loses only the answer.
    emit chatAtRest(copy);
    const QString target = copy.id;
    // One answer per conversation: a new one replaces one still arriving.
    if (const QPointer<GenerationTask> previous = m_tasks.take(target))
        previous->cancel();
    auto* task = new GenerationTask(*this, target, placeholder.id);
    m_tasks.insert(target, task);
    emit answeringChanged(target);
    task->start();
}

void ChatViewModel::cancelGeneration()
{
    if (m_currentChat)
        cancelGeneration(m_currentChat->id);
    setIsLoading(false);
    m_env.summary->reset();
    setThinkingSummary(QString());
    setWebSearchSummary(QString());
}

void ChatViewModel::cancelGeneration(const QString& chatId)
{
    if (const QPointer<GenerationTask> task = m_tasks.take(chatId)) {
        task->cancel();
        emit answeringChanged(chatId);
    }
    if (const Chat* chat = findChat(chatId); chat && chat->hasActiveStream) {
        Chat copy = *chat;
        copy.hasActiveStream = false;
        storeChat(copy);
    }
}

void ChatViewModel::generationEnded(GenerationTask* task)
{
    for (auto it = m_tasks.begin(); it != m_tasks.end(); ++it) {
        if (it.value() == task) {
            const QString chatId = it.key();
            m_tasks.erase(it);
            emit answeringChanged(chatId);
            break;
        }
    }
    // Finished, failed or cancelled, the answer is as it stays.
    if (const Chat* chat = findChat(task->targetChatId()))
        emit chatAtRest(*chat);
    task->deleteLater();
}

}  // namespace quorvel
