#pragma once

#include "listmodels/MessageListModel.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

// Find in the conversation: the matches of a query in the text every message
// shows (ShownText: not the Markdown source; citations as their labels),
// case-insensitive, counted in C++ over a plain-text form kept per message,
// so a keystroke costs one pass over the conversation's text and asks no view
// (rows not made yet are searched too). The current match is a message row
// and which of that message's matches it is; the row's view marks it and the
// list brings it into view.
class ConversationFind : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The message list's model (a MessageListModel; a list view's model as QML hands it on).
    Q_PROPERTY(QVariant model READ modelValue WRITE setModelValue NOTIFY modelChanged)
    // While false nothing is searched and the texts kept are let go.
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    // The row of the answer still arriving, or -1.
    Q_PROPERTY(int streamingRow READ streamingRow WRITE setStreamingRow NOTIFY streamingRowChanged)
    // The first row the list shows: a query typed anew starts at the first
    // match from there on.
    Q_PROPERTY(int fromRow READ fromRow WRITE setFromRow NOTIFY fromRowChanged)
    Q_PROPERTY(int count READ count NOTIFY matchesChanged)
    // From 0, or -1 without matches.
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY matchesChanged)
    Q_PROPERTY(int currentRow READ currentRow NOTIFY matchesChanged)
    // Which of the current row's matches, from 0, in reading order.
    Q_PROPERTY(int currentOccurrence READ currentOccurrence NOTIFY matchesChanged)
    // "3 of 12", "No matches", or nothing without a query.
    Q_PROPERTY(QString label READ label NOTIFY matchesChanged)

public:
    explicit ConversationFind(QObject* parent = nullptr);

    MessageListModel* model() const { return m_model; }
    void setModel(MessageListModel* model);
    QVariant modelValue() const { return QVariant::fromValue<QObject*>(m_model.data()); }
    void setModelValue(const QVariant& model);
    bool active() const { return m_active; }
    void setActive(bool active);
    const QString& query() const { return m_query; }
    void setQuery(const QString& query);
    int streamingRow() const { return m_streamingRow; }
    void setStreamingRow(int row);
    int fromRow() const { return m_fromRow; }
    void setFromRow(int row);

    int count() const { return m_total; }
    int currentIndex() const { return m_current; }
    int currentRow() const;
    int currentOccurrence() const;
    QString label() const;
    // How many matches the message at `row` has.
    Q_INVOKABLE int countAt(int row) const;

    Q_INVOKABLE void next();
    Q_INVOKABLE void previous();

signals:
    void modelChanged();
    void activeChanged();
    void queryChanged();
    void streamingRowChanged();
    void fromRowChanged();
    void matchesChanged();
    // The current match was chosen anew (a new query, next, previous): the
    // list should bring it into view.
    void currentMatchChosen();

private:
    // Counts every row again; the current match stays at its place in the
    // conversation where it can.
    void search();
    void recount(int first, int last);
    QString shownText(int row);
    void setCurrent(int index);
    void placeCurrentAt(int row, int occurrence);

    struct Shown {
        QString content;
        qsizetype chunks = 0;
        bool isStreaming = false;
        QString text;
    };

    QPointer<MessageListModel> m_model;
    bool m_active = false;
    QString m_query;
    int m_streamingRow = -1;
    int m_fromRow = 0;
    QList<int> m_counts;
    int m_total = 0;
    int m_current = -1;
    QHash<QString, Shown> m_shown;
};

}  // namespace quorvel
