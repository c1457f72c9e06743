#pragma once

#include <QAbstractListModel>
#include <QList>

#include <optional>

namespace quorvel {

// A list model that follows a list of records by replaying how it changed:
// one inserted, removed or moved record becomes a row insertion, removal or
// move, records changed in place become dataChanged; anything else resets the
// list.
template <typename T>
class SyncedListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_items.size());
    }

protected:
    const QList<T>& items() const { return m_items; }

    template <typename IdOf>
    void syncTo(const QList<T>& next, IdOf idOf)
    {
        const qsizetype n = m_items.size();
        const qsizetype m = next.size();
        auto sameIdsSkipping = [&](const QList<T>& longer, const QList<T>& shorter, qsizetype& at) {
            at = 0;
            while (at < shorter.size() && idOf(longer[at]) == idOf(shorter[at]))
                ++at;
            for (qsizetype i = at; i < shorter.size(); ++i)
                if (idOf(longer[i + 1]) != idOf(shorter[i]))
                    return false;
            return true;
        };
        qsizetype at = 0;
        if (m == n + 1 && sameIdsSkipping(next, m_items, at)) {
            beginInsertRows({}, int(at), int(at));
            m_items.insert(at, next[at]);
            endInsertRows();
        } else if (n == m + 1 && sameIdsSkipping(m_items, next, at)) {
            beginRemoveRows({}, int(at), int(at));
            m_items.removeAt(at);
            endRemoveRows();
        } else if (n == m) {
            qsizetype first = 0;
            while (first < n && idOf(m_items[first]) == idOf(next[first]))
                ++first;
            if (first < n && !moveOne(next, idOf, first)) {
                beginResetModel();
                m_items = next;
                endResetModel();
                return;
            }
        } else {
            beginResetModel();
            m_items = next;
            endResetModel();
            return;
        }
        for (qsizetype i = 0; i < m_items.size(); ++i) {
            const std::optional<QList<int>> roles = changedRoles(m_items[i], next[i]);
            m_items[i] = next[i];
            if (roles)
                emit dataChanged(index(int(i)), index(int(i)), *roles);
        }
    }

    // Records that compare equal by identity only (catalogue entries) also
    // need their shown fields compared.
    virtual bool sameFields(const T&, const T&) const { return true; }

    // The roles a record changed in place: none (nullopt) or, the default,
    // all of them (an empty list). A model whose records hold more than it
    // shows names only what it shows, so that views re-evaluate only that.
    virtual std::optional<QList<int>> changedRoles(const T& before, const T& after) const
    {
        if (before == after && sameFields(before, after))
            return std::nullopt;
        return QList<int>{};
    }

private:
    // One record taken from its row and put in another, the rows from
    // `first` on being the first that differ: the move, replayed.
    template <typename IdOf>
    bool moveOne(const QList<T>& next, IdOf idOf, qsizetype first)
    {
        qsizetype last = m_items.size() - 1;
        while (last > first && idOf(m_items[last]) == idOf(next[last]))
            --last;
        auto shifted = [&](qsizetype fromOld, qsizetype fromNext, qsizetype count) {
            for (qsizetype i = 0; i < count; ++i)
                if (idOf(m_items[fromOld + i]) != idOf(next[fromNext + i]))
                    return false;
            return true;
        };
        const qsizetype span = last - first;
        if (idOf(m_items[last]) == idOf(next[first]) && shifted(first, first + 1, span)) {
            // Up: the row at `last` now stands first.
            beginMoveRows({}, int(last), int(last), {}, int(first));
            m_items.move(last, first);
            endMoveRows();
            return true;
        }
        if (idOf(m_items[first]) == idOf(next[last]) && shifted(first + 1, first, span)) {
            beginMoveRows({}, int(first), int(first), {}, int(last + 1));
            m_items.move(first, last);
            endMoveRows();
            return true;
        }
        return false;
    }

    QList<T> m_items;
};

}  // namespace quorvel
