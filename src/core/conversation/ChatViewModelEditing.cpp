// Editing a user message, regenerating answers and the versions both leave.
#include "conversation/ChatViewModel.h"

#include "conversation/GenerationTask.h"
#include "models/ChatVersions.h"

namespace quorvel {

void ChatViewModel::editMessage(int index, const QString& newContent, const QStringList& removedAttachmentIds)
{
    if (!m_currentChat || m_isLoading || isChatServiceMissing())
        return;
    const auto& list = m_currentChat->messages;
    if (index < 0 || index >= list.size() || list[index].role != MessageRole::user)
        return;
    const QString text = newContent.trimmed();
    Message message;
    message.role = MessageRole::user;
    message.content = text;
    message.timestamp = now();
    // The edit keeps the question's attachments unless the user took them off.
    for (const Attachment& a : list[index].attachments)
        if (!removedAttachmentIds.contains(a.id))
            message.attachments.append(a);
    if (text.isEmpty() && message.attachments.isEmpty())
        return;
    // The question as it was stays a version, with everything that followed it.
    Chat copy = *m_currentChat;
    ChatVersions::setAside(copy, index);
    replaceChat(copy);
    setCurrentChat(copy);
    setIsLoading(true);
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
    const qsizetype answer = index + 1;
    if (answer < copy.messages.size()) {
        const Message& old = copy.messages[answer];
        // An answer that brought nothing (it failed or was stopped before a
        // word) is replaced; any other stays a version, with what followed it.
        const bool empty = old.role == MessageRole::assistant && old.content.isEmpty() && !old.thoughts &&
                           answer + 1 == copy.messages.size() && ChatVersions(copy).positionAt(answer).count == 1;
        if (empty)
            copy.messages.resize(answer);
        else
            ChatVersions::setAside(copy, answer);
    }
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

QString ChatViewModel::answeringMessageId() const
{
    if (!m_currentChat)
        return {};
    const QPointer<GenerationTask> task = m_tasks.value(m_currentChat->id);
    return task ? task->targetMessageId() : QString();
}

bool ChatViewModel::canSwitchVersion(int index) const
{
    if (!m_currentChat || index < 0 || index >= m_currentChat->messages.size())
        return false;
    // The versions of an answer still arriving stay as they are until it ends.
    const QString arriving = answeringMessageId();
    return arriving.isEmpty() || !ChatVersions(*m_currentChat).versionIdsAt(index).contains(arriving);
}

void ChatViewModel::showVersion(int index, int step)
{
    if (!canSwitchVersion(index) || step == 0)
        return;
    const QList<QString> ids = ChatVersions(*m_currentChat).versionIdsAt(index);
    const qsizetype at = ids.indexOf(m_currentChat->messages[index].id) + step;
    if (at < 0 || at >= ids.size())
        return;
    Chat copy = *m_currentChat;
    if (!ChatVersions::show(copy, index, ids[at]))
        return;
    showPath(copy);
}

void ChatViewModel::showPath(const Chat& chat)
{
    replaceChat(chat);
    setCurrentChat(chat);
    // Which path is shown is part of the record; an answer arriving is kept
    // when it ends.
    if (!isAnswering(chat.id))
        emit chatAtRest(chat);
}

int ChatViewModel::versionDeletionCount(int index) const
{
    if (!m_currentChat || index < 0 || index >= m_currentChat->messages.size())
        return 0;
    const ChatVersions versions(*m_currentChat);
    return versions.positionAt(index).count > 1 ? versions.countFrom(index) : 0;
}

void ChatViewModel::deleteVersion(int index)
{
    if (!m_currentChat || isAnswering(m_currentChat->id) || versionDeletionCount(index) == 0)
        return;
    Chat copy = *m_currentChat;
    if (ChatVersions::deleteShown(copy, index) > 0)
        showPath(copy);
}

bool ChatViewModel::revealMessage(const QString& messageId)
{
    if (!m_currentChat)
        return false;
    Chat copy = *m_currentChat;
    if (!ChatVersions::reveal(copy, messageId))
        return false;
    if (copy.messages != m_currentChat->messages)
        showPath(copy);
    return true;
}

}  // namespace quorvel
