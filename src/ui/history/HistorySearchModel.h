#pragma once

#include "conversation/ChatHistoryKeeper.h"
#include "history/HistorySearchHit.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

class ChatViewModel;

// The conversation search of the sidebar: what was typed, as the saved
// conversations that match it (title or message text), best first, each
// with a short snippet whose matching words are marked. Conversations not
// in the controller's list (deleted meanwhile) are left out; a search runs
// again when a conversation is stored or deleted while results show.
class HistorySearchModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quorvel::ChatHistoryKeeper* keeper READ keeper WRITE setKeeper NOTIFY keeperChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    // Something searchable was typed: the results stand in for the list.
    Q_PROPERTY(bool active READ isActive NOTIFY activeChanged)
    // The results of the query are still to come.
    Q_PROPERTY(bool searching READ isSearching NOTIFY searchingChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    // MessageIdRole: the message the match is in when the conversation has
    // other versions, to open it on the path that holds it; else "".
    enum Role {
        ChatIdRole = Qt::UserRole + 1,
        TitleRole,
        SnippetRole,
        SnippetMarkupRole,
        IsCurrentRole,
        MessageIdRole
    };

    explicit HistorySearchModel(QObject* parent = nullptr);

    ChatHistoryKeeper* keeper() const { return m_keeper; }
    void setKeeper(ChatHistoryKeeper* keeper);
    const QString& query() const { return m_query; }
    void setQuery(const QString& query);
    bool isActive() const { return m_active; }
    bool isSearching() const { return m_searching; }
    int count() const { return int(m_hits.size()); }
    const QList<HistorySearchHit>& hits() const { return m_hits; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The snippet as styled text: escaped, its matching words in bold.
    static QString markup(const HistorySearchHit& hit);

signals:
    void keeperChanged();
    void queryChanged();
    void activeChanged();
    void searchingChanged();
    void countChanged();

private:
    void followController();
    void search();
    void searchAgain();
    void take(const QString& text, const QList<HistorySearchHit>& hits);
    void setHits(QList<HistorySearchHit> hits);
    void setSearching(bool searching);
    void markCurrent();

    QPointer<ChatHistoryKeeper> m_keeper;
    QPointer<ChatViewModel> m_controller;
    QString m_query;
    bool m_active = false;
    bool m_searching = false;
    QList<HistorySearchHit> m_hits;
    QString m_currentId;
};

}  // namespace quorvel
