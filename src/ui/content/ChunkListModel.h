#pragma once

#include "listmodels/SyncedListModel.h"
#include "math/FormulaPrefetcher.h"

#include <QString>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace quorvel {

// One answer chunk as the chunk views read it.
struct ChunkRow {
    // What the shown row is followed by (see ChunkListModel::assignKeys); id
    // is the chunk's own.
    QString key;
    QString id;
    QString type;
    QString language;
    QString content;
    bool isComplete = false;
    bool operator==(const ChunkRow&) const = default;
};

// The chunks of one streamed answer, keyed by chunk id, so that a view repeating
// over it keeps the item of every chunk whose id survives a refresh. While an
// answer streams the list only grows at the end and its working chunk changes;
// a block that completes swaps the working chunk for a completed one under a new
// id. Each refresh therefore becomes the few row removals and insertions around
// the chunks kept, plus dataChanged on the kept rows whose fields changed; the
// rows of completed chunks are never touched.
//
// A long answer has thousands of blocks, and a view for each would cost more
// than the text itself. So completed blocks are drawn together: a run of
// completed blocks (tables and display formulas apart) becomes one row once
// it holds kGroupCharacters of text, its blocks joined by the Markdown
// builder's part separator, so that each is still built as a document of its
// own and the group looks exactly as its blocks did drawn apart. Until then
// its blocks keep their own rows; at that moment those rows give way to the
// group's, and nothing on screen moves. A group never changes again: the
// views of a long answer are a few hundred frozen groups and the last few
// blocks.
//
// A view is built and laid out on the main thread when its row is inserted,
// so a burst (a fast service, a network read holding hundreds of blocks)
// would stall the screen for as long as all its views take. An update of a
// list already shown that brings more than kTurnBudget of new rows (their
// characters, and kRowCost for each view) therefore leaves them to turns of
// their own, one every kTurnIntervalMilliseconds (a frame's time), each
// inserting rows for kTurnMilliseconds, frames drawn in between; until then
// the list shows the answer's beginning, in order, without its end. The
// first list set is shown whole at once: rows keep the height they are made
// with.
class ChunkListModel : public SyncedListModel<ChunkRow> {
    Q_OBJECT
    QML_ELEMENT
    // The message's chunk list: the list itself (the message list's
    // contentChunks role), or maps with id, type, language, content, isComplete.
    Q_PROPERTY(QVariant chunks READ chunks WRITE setChunks NOTIFY chunksChanged)
    Q_PROPERTY(int count READ count NOTIFY chunksChanged)

public:
    enum Role { IdRole = Qt::UserRole + 1, TypeRole, LanguageRole, ContentRole, IsCompleteRole };

    explicit ChunkListModel(QObject* parent = nullptr);
    ~ChunkListModel() override;

    QVariant chunks() const;
    void setChunks(const QVariant& chunks);
    // How many chunks a chunks value holds (0 for anything else).
    static qsizetype chunkCount(const QVariant& chunks);
    int count() const { return rowCount(); }

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    static ChunkRow rowFromVariant(const QVariant& chunk);
    // A code block's text as drawn, given the text of the block before it.
    static QString codeBlockText(const QString& before, const QString& code);

    static constexpr qsizetype kGroupCharacters = 4096;
    static constexpr qsizetype kTurnBudget = 8192;
    static constexpr qsizetype kRowCost = 512;
    static constexpr qint64 kTurnMilliseconds = 6;
    static constexpr int kTurnIntervalMilliseconds = 16;

    // Whether rows are still to be inserted in later turns.
    bool isCatchingUp() const { return m_catchUpScheduled; }
    // How many models of the process are catching up.
    static int catchingUpCount();

signals:
    void chunksChanged();

protected:
    // The working chunk's refresh changes its text alone: only that role.
    std::optional<QList<int>> changedRoles(const ChunkRow& before, const ChunkRow& after) const override;

private:
    void setRows(const QList<ChunkRow>& rows);
    enum class Apply {
        whole,    // all at once
        ifSmall,  // all at once if within kTurnBudget, else nothing
        oneTurn,  // for kTurnMilliseconds (at least one row)
    };
    // Brings the rows towards m_target; false when some are left for a
    // later turn.
    bool applyTarget(Apply how);
    void catchUp();

    struct Group {
        QList<ChunkRow> chunks;
        ChunkRow row;
    };
    // The chunks' rows with completed runs grouped; groups of the last
    // refresh are reused while their chunks are unchanged.
    QList<ChunkRow> groupedRows(const QList<ChunkRow>& chunks, const QList<bool>& drawnApart);
    static ChunkRow groupRow(const QList<ChunkRow>& chunks);
    void assignKeys(QList<ChunkRow>& rows);
    static bool isDrawnApart(const ChunkRow& chunk);

    QVariant m_chunks;
    QList<Group> m_groups;
    // Formulas are typeset as their blocks arrive, not when views ask.
    FormulaPrefetcher m_formulas;
    qsizetype m_completedChunks = 0;
    // The last chunks' rows, and whether each completed one is drawn apart.
    QList<ChunkRow> m_chunkRows;
    quint64 m_lastKey = 0;
    QList<bool> m_drawnApart;
    // The rows the chunks make, which the shown rows catch up with.
    QList<ChunkRow> m_target;
    bool m_catchUpScheduled = false;
    QTimer m_catchUpTimer;
};

}  // namespace quorvel
