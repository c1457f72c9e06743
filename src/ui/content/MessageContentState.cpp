/*
 * Stores a message's texts and flags and re-derives what the view shows. Each setter returns early
 * on an unchanged value and emits its own signal. Role, content and the four flags then call
 * derive, which recomputes the content case, footer visibility and the think split, emitting each
 * derived signal only when its value differs. Thoughts only notify. Content chunks always notify
 * and update hasChunks from their count.
 */
#include "content/MessageContentState.h"

#include "content/ChunkListModel.h"
#include "message/MessageText.h"

namespace quorvel {

MessageContentState::MessageContentState(QObject* parent) : QObject(parent) {}

void MessageContentState::setRole(const QString& role)
{
    if (m_role == role)
        return;
    m_role = role;
    emit roleChanged();
    derive();
}

void MessageContentState::setContent(const QString& content)
{
    // Shared storage, the usual case of a refresh that changed something
    // else, compares at once.
    if (m_content == content)
        return;
    // hasContent is read before and after the assignment so that hasContentChanged fires only on
    // an empty/non-empty switch, not on every refresh of a growing answer.
    const bool had = hasContent();
    m_content = content;
    emit contentChanged();
    if (had != hasContent())
        emit hasContentChanged();
    derive();
}

void MessageContentState::setThoughts(const QString& thoughts)
{
    if (m_thoughts == thoughts)
        return;
    m_thoughts = thoughts;
    emit thoughtsChanged();
}

void MessageContentState::setContentChunks(const QVariant& chunks)
{
    // There is no equality check here: every assignment notifies, while hasChunks changes only
    // when the count crosses zero (chunkCount gives 0 for values of any other type).
    m_contentChunks = chunks;
    emit contentChunksChanged();
    const bool has = ChunkListModel::chunkCount(chunks) > 0;
    if (has != m_hasChunks) {
        m_hasChunks = has;
        emit hasChunksChanged();
    }
}

void MessageContentState::setHasThoughts(bool has)
{
    if (m_hasThoughts == has)
        return;
    m_hasThoughts = has;
    emit hasThoughtsChanged();
    derive();
}

void MessageContentState::setIsThinking(bool thinking)
{
    if (m_isThinking == thinking)
        return;
    m_isThinking = thinking;
    emit isThinkingChanged();
    derive();
}

void MessageContentState::setIsLoading(bool loading)
{
    if (m_isLoading == loading)
        return;
    m_isLoading = loading;
    emit isLoadingChanged();
    derive();
}

void MessageContentState::setIsLastMessage(bool last)
{
    if (m_isLastMessage == last)
        return;
    m_isLastMessage = last;
    emit isLastMessageChanged();
    derive();
}

// Built fresh on each read from the four cached fields; "found" carries m_thinks.
QVariantMap MessageContentState::parsed() const
{
    return {{QStringLiteral("found"), m_thinks},
            {QStringLiteral("closed"), m_closed},
            {QStringLiteral("reasoning"), m_reasoning},
            {QStringLiteral("remainder"), m_remainder}};
}

void MessageContentState::derive()
{
    // Any role other than "user", including the default "assistant", is treated as non-user.
    const bool isUser = m_role == QLatin1String("user");
    const QString contentCase =
        MessageText::contentCase(isUser, m_content, m_hasThoughts, m_isThinking, m_isLoading, m_isLastMessage);
    if (contentCase != m_contentCase) {
        m_contentCase = contentCase;
        emit contentCaseChanged();
    }
    const bool footer = MessageText::showsFooter(m_content, m_hasThoughts, m_isLoading, m_isLastMessage);
    if (footer != m_showsFooter) {
        m_showsFooter = footer;
        emit showsFooterChanged();
    }
    // Only an answer opening with "<think>" has parts; the split is made
    // when that text changes, not for every answer.
    const MessageText::ThinkSplit split = MessageText::splitThink(m_content);
    // closed is true only when the split found an opening and "</think>" appears anywhere in the
    // content.
    const bool closed = split.found && m_content.indexOf(QLatin1String("</think>")) >= 0;
    // The four parts are compared together so that one parsedChanged covers a change to any of
    // them; a refresh that leaves all four equal emits nothing.
    if (split.found != m_thinks || closed != m_closed || split.reasoning != m_reasoning ||
        split.remainder != m_remainder) {
        m_thinks = split.found;
        m_closed = closed;
        m_reasoning = split.reasoning;
        m_remainder = split.remainder;
        emit parsedChanged();
    }
}

}  // namespace quorvel
