/*
 * Mirrors the controller's current conversation as list rows and turns each refresh into the
 * smallest row changes it can. Switching conversation resets the list. Within one conversation,
 * sync keeps the common prefix of ids, removes the diverged tail, inserts the new tail and sends
 * dataChanged with only the roles that differ. Alongside the messages it keeps derived per-row
 * state: version positions, the locked row, the arriving row and model display names. Each has its
 * own sync function, which notifies only the rows whose values moved. setController rewires the
 * controller's signals and rebuilds all of this after one reset.
 */
#include "listmodels/MessageListModel.h"

#include <utility>

#include "attachments/AttachmentImageIndex.h"
#include "conversation/ChatViewModel.h"

namespace quorvel {

MessageListModel::MessageListModel(QObject* parent) : QAbstractListModel(parent) {}

void MessageListModel::setController(ChatViewModel* controller)
{
    // Setting the same controller again must not reconnect twice or reset the rows.
    if (controller == m_controller)
        return;
    // disconnect(this) drops every connection from the old controller to this model, so its later
    // signals cannot touch the rows built from the new one.
    if (m_controller)
        m_controller->disconnect(this);
    m_controller = controller;
    // The rows name their pictures by attachment id; the image provider
    // finds them through the index, which is brought up to date before this
    // model's own update shows a row that asks.
    AttachmentImageIndex::shared().track(m_controller);
    if (m_controller) {
        connect(m_controller, &ChatViewModel::currentChatChanged, this, &MessageListModel::sync);
        // Only the conversation shown matters; both marks depend on the answering message id, so
        // both are recomputed.
        connect(m_controller, &ChatViewModel::answeringChanged, this, [this](const QString& chatId) {
            if (chatId == m_chatId) {
                syncLockedRow();
                syncArrivingRow();
            }
        });
        connect(m_controller, &ChatViewModel::currentChatModelsChanged, this, &MessageListModel::syncModelNames);
    }
    // Derived state is cleared inside the reset, so nothing refers to rows of the old list once
    // views reload.
    beginResetModel();
    m_chatId = m_controller ? m_controller->currentChatId() : QString();
    m_messages = m_controller ? m_controller->messages() : QList<Message>();
    m_positions.clear();
    m_otherVersions.clear();
    // With both marks at -1, the moveMark calls that follow compare against no row rather than an
    // index into the replaced list.
    m_lockedRow = -1;
    m_arrivingRow = -1;
    endResetModel();
    syncArrivingRow();
    syncModelNames();
    // Passing true treats the path as changed, so positions are recounted whenever the
    // conversation has other versions.
    syncVersions(true);
    emit controllerChanged();
    // countChanged is sent even when the new conversation has as many rows as the old one.
    emit countChanged();
}

void MessageListModel::sync()
{
    const QString chatId = m_controller ? m_controller->currentChatId() : QString();
    const QList<Message> next = m_controller ? m_controller->messages() : QList<Message>();
    // Row count before the update, so countChanged fires only when the size actually differs.
    const qsizetype before = m_messages.size();
    // Stays true on a conversation switch, where everything derived from the path must be
    // recounted.
    bool pathChanged = true;
    if (chatId != m_chatId) {
        beginResetModel();
        m_chatId = chatId;
        m_messages = next;
        endResetModel();
    } else {
        qsizetype common = 0;
        // Example: old ids [a,b,c], new [a,b,d,e] gives common 2: row 2 (c) is removed, then d and
        // e are inserted as rows 2 and 3, and rows 0 and 1 are compared field by field.
        while (common < m_messages.size() && common < next.size() && m_messages[common].id == next[common].id)
            ++common;
        // False only when both lists carry the same ids row for row, as in a streaming refresh of
        // the last message.
        pathChanged = common != m_messages.size() || common != next.size();
        // Of the rows kept, only the last can become or stop being the last
        // row; a path switched below it leaves it as it was.
        const bool keptWasLast = common == m_messages.size();
        // Removing first leaves only the kept rows, so the dataChanged indices below and the
        // insertion point both refer to the common prefix.
        if (common < m_messages.size()) {
            beginRemoveRows({}, int(common), int(m_messages.size() - 1));
            m_messages.resize(common);
            endRemoveRows();
        }
        // Usually only the last row differs (a streaming refresh).
        for (qsizetype i = common - 1; i >= 0; --i) {
            if (!(m_messages[i] == next[i])) {
                // Only the roles whose fields differ are named, so views re-evaluate just those
                // bindings.
                const QList<int> roles = changedRoles(m_messages[i], next[i]);
                m_messages[i] = next[i];
                emit dataChanged(index(int(i)), index(int(i)), roles);
            }
        }
        if (common < next.size()) {
            beginInsertRows({}, int(common), int(next.size() - 1));
            for (qsizetype i = common; i < next.size(); ++i)
                m_messages.append(next[i]);
            endInsertRows();
        }
        // IsLastRole is derived from position, not stored. Example: old [a,b], new [a,b,c]: row 1
        // stops being last. Old [a,b,c], new [a,b]: row 1 becomes last. With common 0 there is no
        // kept row to tell.
        if (common > 0 && keptWasLast != (common == next.size()))
            emit dataChanged(index(int(common - 1)), index(int(common - 1)), {IsLastRole});
    }
    // Positions are indexed by row, so they can only be recounted once the rows are in their final
    // order.
    syncVersions(pathChanged);
    syncArrivingRow();
    if (before != m_messages.size())
        emit countChanged();
}

void MessageListModel::syncVersions(bool pathChanged)
{
    static const QList<Message> none;
    // Null when there is no controller or no current conversation; both cases fall back to the
    // empty list.
    const Chat* chat = m_controller && m_controller->currentChat() ? &*m_controller->currentChat() : nullptr;
    const QList<Message>& others = chat ? chat->otherVersions : none;
    // A streaming refresh changes neither the path nor the other versions
    // (the same list comes back, shared): the positions stand.
    if (others.isEmpty() && m_positions.isEmpty())
        return;
    // Same size and the same shared storage means the controller handed back the very list the
    // positions were counted from, so nothing is recounted without comparing messages.
    if (!pathChanged && others.size() == m_otherVersions.size() && others.constData() == m_otherVersions.constData())
        return;
    // The previous positions are kept to find the rows whose version values changed.
    const QList<ChatVersions::Position> before = m_positions;
    m_otherVersions = others;
    // An empty list means every row takes the default position from positionAt.
    m_positions = others.isEmpty() ? QList<ChatVersions::Position>() : ChatVersions(*chat).positions();
    // Extends the old positions past their end with the default, as positionAt does for the new
    // ones, so rows added since compare fairly.
    const auto old = [&before](qsizetype row) {
        return row < before.size() ? before[row] : ChatVersions::Position();
    };
    for (qsizetype row = 0; row < m_messages.size(); ++row) {
        if (!(old(row) == positionAt(row)))
            emit dataChanged(index(int(row)), index(int(row)), {VersionNumberRole, VersionCountRole});
    }
    // The locked row depends on the version counts, so it is recomputed only after the positions.
    syncLockedRow();
}

ChatVersions::Position MessageListModel::positionAt(qsizetype row) const
{
    // Rows beyond the stored positions, including every row when the list is empty, get the
    // default position.
    return row < m_positions.size() ? m_positions[row] : ChatVersions::Position();
}

int MessageListModel::lockedRow() const
{
    // No answer arriving, or a conversation with no other versions, means no row is locked.
    const QString arriving = m_controller ? m_controller->answeringMessageId() : QString();
    if (arriving.isEmpty() || m_positions.isEmpty())
        return -1;
    // When the arriving message is shown, its own row is locked only if it has more than one
    // version.
    for (qsizetype row = m_messages.size() - 1; row >= 0; --row) {
        if (m_messages[row].id == arriving)
            return positionAt(row).count > 1 ? int(row) : -1;
    }
    // Arriving into a version not shown: the row showing one of its others.
    const ChatVersions versions(*m_controller->currentChat());
    // Otherwise the first row whose version ids include the arriving message is locked.
    for (qsizetype row = 0; row < m_messages.size(); ++row) {
        if (positionAt(row).count > 1 && versions.versionIdsAt(row).contains(arriving))
            return int(row);
    }
    return -1;
}

void MessageListModel::syncLockedRow()
{
    moveMark(m_lockedRow, lockedRow(), VersionsLockedRole);
}

void MessageListModel::moveMark(int& markedRow, int row, int role)
{
    // Stores the new row and keeps the old one. Both get dataChanged, so moving a mark from 3 to 5
    // tells rows 3 and 5, and from -1 to 2 tells only row 2.
    const int before = std::exchange(markedRow, row);
    if (before == row)
        return;
    for (const int changed : {before, row}) {
        // -1 and rows already removed from the list are skipped.
        if (changed >= 0 && changed < m_messages.size())
            emit dataChanged(index(changed), index(changed), {role});
    }
}

void MessageListModel::syncArrivingRow()
{
    int arrivingRow = -1;
    if (const QString arriving = m_controller ? m_controller->answeringMessageId() : QString(); !arriving.isEmpty()) {
        // Searches from the last row and stops at the first match; the mark stays -1 when the
        // arriving message is not on a shown row.
        for (qsizetype row = m_messages.size() - 1; row >= 0 && arrivingRow < 0; --row) {
            if (m_messages[row].id == arriving)
                arrivingRow = int(row);
        }
    }
    moveMark(m_arrivingRow, arrivingRow, IsArrivingRole);
}

void MessageListModel::syncModelNames()
{
    // Rebuilt from the current conversation's models as a map from model id to display name.
    m_modelNames.clear();
    if (m_controller) {
        for (const ModelType& model : m_controller->currentChatModels())
            m_modelNames.insert(model.id, model.displayName);
    }
    // Any row may name a model, so every row is told its name may have changed.
    if (!m_messages.isEmpty())
        emit dataChanged(index(0), index(int(m_messages.size() - 1)), {ModelNameRole});
}

QList<int> MessageListModel::changedRoles(const Message& a, const Message& b)
{
    QList<int> roles;
    // One field can feed several roles; all of them are added together when that field differs.
    const auto add = [&roles](bool changed, std::initializer_list<int> affected) {
        if (changed)
            roles.append(affected);
    };
    // IsLastRole, the version roles and the two marks are not here: sync and the mark functions
    // notify those separately.
    add(a.role != b.role, {RoleRole});
    add(a.content != b.content, {ContentRole, Qt::DisplayRole, DisplayAsAttachmentRole});
    add(a.thoughts != b.thoughts, {ThoughtsRole, HasThoughtsRole});
    add(a.isThinking != b.isThinking, {IsThinkingRole});
    add(a.isCollapsed != b.isCollapsed, {IsCollapsedRole});
    add(a.streamError != b.streamError, {StreamErrorRole});
    add(a.isRequestError != b.isRequestError, {IsRequestErrorRole});
    add(a.generationTimeSeconds != b.generationTimeSeconds, {GenerationTimeRole});
    add(a.contentChunks != b.contentChunks, {ContentChunksRole});
    add(a.thinkingChunks != b.thinkingChunks, {ThinkingChunksRole});
    add(a.webSearchState != b.webSearchState,
        {WebSearchStatusRole, WebSearchSourcesRole, WebSearchQueryRole, WebSearchReasonRole});
    add(a.urlFetches != b.urlFetches, {UrlFetchesRole});
    add(a.attachments != b.attachments, {AttachmentsRole});
    add(a.timestamp != b.timestamp, {TimestampRole});
    add(a.id != b.id, {IdRole});
    add(a.endReason != b.endReason, {EndReasonLineRole});
    add(a.model != b.model, {ModelNameRole});
    return roles;
}

QString MessageListModel::roleAt(int row) const
{
    // Out-of-range rows, including negative ones, give an empty string instead of indexing past
    // the list.
    return row >= 0 && row < m_messages.size() ? toString(m_messages[row].role) : QString();
}

QString MessageListModel::idAt(int row) const
{
    return row >= 0 && row < m_messages.size() ? m_messages[row].id : QString();
}

int MessageListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_messages.size());
}

QVariantList MessageListModel::chunksToVariant(const QList<ContentChunk>& chunks)
{
    // An absent language becomes an empty string, so every map has the same five keys.
    QVariantList out;
    for (const auto& c : chunks)
        out << QVariantMap{{"id", c.id},
                           {"type", caseName(c.type.kind)},
                           {"language", c.type.language.value_or(QString())},
                           {"content", c.content()},
                           {"isComplete", c.isComplete}};
    return out;
}

QVariant MessageListModel::data(const QModelIndex& index, int role) const
{
    // An invalid index or a row past the end yields an empty QVariant.
    if (!index.isValid() || index.row() >= m_messages.size())
        return {};
    const Message& m = m_messages[index.row()];
    switch (role) {
    case IdRole: return m.id;
    case RoleRole: return toString(m.role);
    case Qt::DisplayRole:
    case ContentRole: return m.content;
    case ThoughtsRole: return m.thoughts.value_or(QString());
    case HasThoughtsRole: return m.thoughts.has_value();
    case IsThinkingRole: return m.isThinking;
    case IsCollapsedRole: return m.isCollapsed;
    case StreamErrorRole: return m.streamError.value_or(QString());
    case IsRequestErrorRole: return m.isRequestError;
    // Without a recorded time the role is an invalid QVariant rather than zero.
    case GenerationTimeRole: return m.generationTimeSeconds ? QVariant(*m.generationTimeSeconds) : QVariant();
    // The list itself, shared: no copy of each chunk as a map on every refresh.
    case ContentChunksRole: return QVariant::fromValue(m.contentChunks);
    case ThinkingChunksRole: {
        QVariantList out;
        for (const auto& c : m.thinkingChunks)
            out << QVariantMap{{"id", c.id}, {"content", c.content}, {"isComplete", c.isComplete}};
        return out;
    }
    case WebSearchStatusRole: return m.webSearchState ? toString(m.webSearchState->status) : QString();
    case WebSearchSourcesRole: {
        QVariantList out;
        if (m.webSearchState)
            for (const auto& s : m.webSearchState->sources)
                out << QVariantMap{{"id", s.id}, {"title", s.title}, {"url", s.url}};
        return out;
    }
    case WebSearchQueryRole: return m.webSearchState && m.webSearchState->query ? *m.webSearchState->query : QString();
    case WebSearchReasonRole:
        return m.webSearchState && m.webSearchState->reason ? *m.webSearchState->reason : QString();
    case UrlFetchesRole: {
        QVariantList out;
        for (const auto& f : m.urlFetches)
            out << QVariantMap{{"id", f.id}, {"url", f.url}, {"status", toString(f.status)}};
        return out;
    }
    case AttachmentsRole: {
        QVariantList out;
        for (const auto& a : m.attachments)
            out << QVariantMap{{"id", a.id},
                               {"type", toString(a.type)},
                               {"fileName", a.fileName},
                               {"thumbnailBase64", a.thumbnailBase64.value_or(QString())},
                               {"hasImageData", a.base64.has_value()},
                               {"fileSize", a.fileSize},
                               {"processingState", toString(a.processingState)}};
        return out;
    }
    case DisplayAsAttachmentRole: return m.shouldDisplayAsAttachment();
    case TimestampRole: return m.timestamp;
    // Computed from the row's position, which is why sync sends IsLastRole itself when the last
    // row changes.
    case IsLastRole: return index.row() == m_messages.size() - 1;
    case EndReasonLineRole: return m.endReason ? endReasonLine(*m.endReason) : QString();
    case VersionNumberRole: return positionAt(index.row()).number;
    case VersionCountRole: return positionAt(index.row()).count;
    case VersionsLockedRole: return index.row() == m_lockedRow;
    case IsArrivingRole: return index.row() == m_arrivingRow;
    // Falls back to the raw model id when the current conversation's models do not list it.
    case ModelNameRole: return m.model ? m_modelNames.value(*m.model, *m.model) : QString();
    default: return {};
    }
}

QHash<int, QByteArray> MessageListModel::roleNames() const
{
    // These names are the properties a QML delegate reads; IdRole is exposed as messageId.
    return {{IdRole, "messageId"},
            {RoleRole, "role"},
            {ContentRole, "content"},
            {ThoughtsRole, "thoughts"},
            {IsThinkingRole, "isThinking"},
            {IsCollapsedRole, "isCollapsed"},
            {StreamErrorRole, "streamError"},
            {IsRequestErrorRole, "isRequestError"},
            {GenerationTimeRole, "generationTimeSeconds"},
            {ContentChunksRole, "contentChunks"},
            {ThinkingChunksRole, "thinkingChunks"},
            {WebSearchStatusRole, "webSearchStatus"},
            {WebSearchSourcesRole, "webSearchSources"},
            {AttachmentsRole, "attachments"},
            {DisplayAsAttachmentRole, "shouldDisplayAsAttachment"},
            {TimestampRole, "timestamp"},
            {IsLastRole, "isLast"},
            {HasThoughtsRole, "hasThoughts"},
            {WebSearchQueryRole, "webSearchQuery"},
            {WebSearchReasonRole, "webSearchReason"},
            {UrlFetchesRole, "urlFetches"},
            {EndReasonLineRole, "endReasonLine"},
            {VersionNumberRole, "versionNumber"},
            {VersionCountRole, "versionCount"},
            {VersionsLockedRole, "versionsLocked"},
            {IsArrivingRole, "isArriving"},
            {ModelNameRole, "modelName"}};
}

}  // namespace quorvel
