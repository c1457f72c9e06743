#pragma once

#include "conversation/ChatViewModel.h"
#include "models/ChatVersions.h"
#include "models/Message.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

// The messages of the current conversation. Changes arrive as row changes:
// a streaming refresh is dataChanged on the last row, a sent message an
// insertion; only switching conversations resets the list.
class MessageListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quorvel::ChatViewModel* controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        RoleRole,
        ContentRole,
        ThoughtsRole,
        IsThinkingRole,
        IsCollapsedRole,
        StreamErrorRole,
        IsRequestErrorRole,
        GenerationTimeRole,
        ContentChunksRole,
        ThinkingChunksRole,
        WebSearchStatusRole,
        WebSearchSourcesRole,
        AttachmentsRole,
        DisplayAsAttachmentRole,
        TimestampRole,
        IsLastRole,
        HasThoughtsRole,
        WebSearchQueryRole,
        WebSearchReasonRole,
        UrlFetchesRole,
        EndReasonLineRole,
        // Where the message stands among its versions ("number of count").
        VersionNumberRole,
        VersionCountRole,
        // An answer is arriving into one of its versions: they stay as they are.
        VersionsLockedRole,
        // The answer arriving now (shown or not, at most one row).
        IsArrivingRole,
        // The display name of the model that wrote an answer.
        ModelNameRole,
    };

    explicit MessageListModel(QObject* parent = nullptr);

    ChatViewModel* controller() const { return m_controller; }
    void setController(ChatViewModel* controller);
    int count() const { return int(m_messages.size()); }
    // "user" or "assistant" for a row, empty outside the list.
    Q_INVOKABLE QString roleAt(int row) const;
    // The message id of a row, empty outside the list.
    Q_INVOKABLE QString idAt(int row) const;

    // A message's chunks as the rows hand them to the views:
    // {id, type, language, content, isComplete}.
    static QVariantList chunksToVariant(const QList<ContentChunk>& chunks);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void controllerChanged();
    void countChanged();

private:
    void sync();
    // The versions' positions and the locked row, from the conversation as
    // the controller has it; rows whose values moved are told.
    void syncVersions(bool pathChanged);
    void syncLockedRow();
    void syncArrivingRow();
    // A mark that one row at most carries moves to row (-1: none).
    void moveMark(int& markedRow, int row, int role);
    void syncModelNames();
    ChatVersions::Position positionAt(qsizetype row) const;
    int lockedRow() const;
    // The roles whose values differ between two versions of a message, so a
    // streaming refresh re-evaluates only the bindings it affects.
    static QList<int> changedRoles(const Message& before, const Message& after);

    QPointer<ChatViewModel> m_controller;
    QString m_chatId;
    QList<Message> m_messages;
    // Empty while the conversation has no other versions (every row 1 of 1).
    QList<ChatVersions::Position> m_positions;
    // The other versions the positions were counted from: while the same
    // list (shared, not copied) comes back with the same path, they hold.
    QList<Message> m_otherVersions;
    int m_lockedRow = -1;
    int m_arrivingRow = -1;
    QHash<QString, QString> m_modelNames;
};

}  // namespace quorvel
