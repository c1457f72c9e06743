#include "content/ChunkListModel.h"
#include "markdown/MarkdownDocumentBuilder.h"
#include "models/ContentChunk.h"

#include <QElapsedTimer>
#include <QJSValue>
#include <QVariantMap>

namespace quorvel {

namespace {
const auto keyOf = [](const ChunkRow& row) -> const QString& { return row.key; };
const QString kGroupPrefix = QStringLiteral("group_");
// Models of the main thread's views: no lock.
int s_catchingUp = 0;
}  // namespace

ChunkListModel::ChunkListModel(QObject* parent) : SyncedListModel<ChunkRow>(parent)
{
    m_catchUpTimer.setSingleShot(true);
    m_catchUpTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_catchUpTimer, &QTimer::timeout, this, &ChunkListModel::catchUp);
}

ChunkListModel::~ChunkListModel()
{
    if (m_catchUpScheduled)
        --s_catchingUp;
}

ChunkRow ChunkListModel::rowFromVariant(const QVariant& chunk)
{
    const QVariantMap map = chunk.toMap();
    return {{}, map.value(QStringLiteral("id")).toString(), map.value(QStringLiteral("type")).toString(),
            map.value(QStringLiteral("language")).toString(), map.value(QStringLiteral("content")).toString(),
            map.value(QStringLiteral("isComplete")).toBool()};
}

QVariant ChunkListModel::chunks() const
{
    return m_chunks;
}

namespace {
// A list of maps as QML or a test gives it (a script array may still be one).
bool isMapList(const QVariant& chunks)
{
    return chunks.metaType() == QMetaType::fromType<QVariantList>() ||
           chunks.metaType() == QMetaType::fromType<QJSValue>();
}
}  // namespace

qsizetype ChunkListModel::chunkCount(const QVariant& chunks)
{
    if (chunks.metaType() == QMetaType::fromType<QList<ContentChunk>>())
        return chunks.value<QList<ContentChunk>>().size();
    return isMapList(chunks) ? chunks.toList().size() : 0;
}

void ChunkListModel::setChunks(const QVariant& chunks)
{
    m_chunks = chunks;
    QList<ChunkRow> rows;
    if (chunks.metaType() == QMetaType::fromType<QList<ContentChunk>>()) {
        const QList<ContentChunk> list = chunks.value<QList<ContentChunk>>();
        rows.reserve(list.size());
        // A streaming answer's completed chunks are the same on every
        // refresh: their rows (and what is known of them) are kept, not made
        // again from the whole answer's text.
        for (qsizetype i = 0; i < list.size(); ++i) {
            const ContentChunk& c = list[i];
            if (i < m_chunkRows.size() && c.isComplete && m_chunkRows[i].isComplete && m_chunkRows[i].id == c.id &&
                c.contentView() == m_chunkRows[i].content)
                rows.append(m_chunkRows[i]);
            else
                rows.append({{},
                             c.id,
                             caseName(c.type.kind),
                             c.type.language.value_or(QString()),
                             c.content(),
                             c.isComplete});
        }
    } else if (isMapList(chunks)) {
        const QVariantList list = chunks.toList();
        rows.reserve(list.size());
        for (const QVariant& chunk : list)
            rows.append(rowFromVariant(chunk));
    }
    // Chunks complete in order and never change after: each is sent once.
    if (rows.size() < m_completedChunks)
        m_completedChunks = 0;
    for (; m_completedChunks < rows.size() && rows.at(m_completedChunks).isComplete; ++m_completedChunks)
        m_formulas.blockCompleted(rows.at(m_completedChunks).content);
    if (m_completedChunks < rows.size())
        m_formulas.blockWritten(rows.at(m_completedChunks).content);
    QList<bool> apart(rows.size(), false);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (!rows[i].isComplete)
            continue;
        const bool kept = i < m_chunkRows.size() && rows[i].content.constData() == m_chunkRows[i].content.constData() &&
                          rows[i] == m_chunkRows[i];
        apart[i] = kept ? m_drawnApart[i] : isDrawnApart(rows[i]);
    }
    m_drawnApart = apart;
    m_chunkRows = rows;
    QList<ChunkRow> shown = groupedRows(rows, apart);
    assignKeys(shown);
    setRows(shown);
}

// Rows are followed by key, not by chunk id. A row keeps the key its id had
// in the last rows. The working chunk that completes in place hands its key
// to the completed block: the view that drew the words as they came goes on
// drawing them (a selection in it stays), rather than a new view being made
// for the block while the working one empties; the next working chunk, which
// keeps the working id, gets a new key and so a view of its own. Groups are
// never handed a key: they are made once and never change.
void ChunkListModel::assignKeys(QList<ChunkRow>& rows)
{
    const QList<ChunkRow>& last = m_target;
    QHash<QString, QString> keyOfId;
    for (const ChunkRow& row : last)
        keyOfId.insert(row.id, row.key);
    QString handedOn;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        ChunkRow& row = rows[i];
        if (i < last.size() && !last[i].isComplete && row.isComplete && !row.id.startsWith(kGroupPrefix) &&
            !keyOfId.contains(row.id)) {
            row.key = last[i].key;
            handedOn = row.key;
            continue;
        }
        const QString key = keyOfId.value(row.id);
        row.key = !key.isEmpty() && key != handedOn ? key : QStringLiteral("row_") + QString::number(++m_lastKey);
    }
}

bool ChunkListModel::isDrawnApart(const ChunkRow& chunk)
{
    // Tables wait behind their placeholder while the answer streams; display
    // formulas and tables found in the text become views of their own, spaced
    // as segments rather than as blocks; so do code blocks, each drawn with
    // its header.
    const QString& text = chunk.content;
    return chunk.type == QLatin1String("table") || chunk.type == QLatin1String("codeBlock") ||
           text.contains(QLatin1String("\\[")) || text.startsWith(QLatin1Char('|')) ||
           text.contains(QLatin1String("\n|")) || MarkdownDocumentBuilder::mayHaveCode(text);
}

QString ChunkListModel::codeBlockText(const QString& before, const QString& code)
{
    // A fence indented inside a list item is cut from its indentation, which
    // ends the block before; given back, the fence's lines lose as much of
    // theirs as they would have in place.
    qsizetype spaces = 0;
    while (spaces < before.size() && before[before.size() - 1 - spaces] == u' ')
        ++spaces;
    const bool lineStart = spaces == before.size() || before[before.size() - 1 - spaces] == u'\n';
    if (spaces == 0 || spaces > 3 || !lineStart || !code.startsWith(QLatin1String("```")))
        return code;
    return QString(spaces, u' ') + code;
}

ChunkRow ChunkListModel::groupRow(const QList<ChunkRow>& chunks)
{
    qsizetype size = 0;
    for (const ChunkRow& chunk : chunks)
        size += chunk.content.size() + 1;
    QString content;
    content.reserve(size);
    for (const ChunkRow& chunk : chunks) {
        if (&chunk != &chunks.first())
            content += MarkdownDocumentBuilder::kPartSeparator;
        content += chunk.content;
    }
    return {{}, kGroupPrefix + chunks.first().id, QStringLiteral("paragraph"), {}, content, true};
}

QList<ChunkRow> ChunkListModel::groupedRows(const QList<ChunkRow>& chunks, const QList<bool>& drawnApart)
{
    QList<ChunkRow> out;
    QList<Group> groups;
    QList<ChunkRow> run;
    qsizetype runCharacters = 0;
    for (qsizetype i = 0; i < chunks.size(); ++i) {
        const ChunkRow& chunk = chunks[i];
        if (!chunk.isComplete || drawnApart[i]) {
            out += run;
            run.clear();
            runCharacters = 0;
            out.append(chunk);
            if (i > 0 && chunk.type == QLatin1String("codeBlock"))
                out.last().content = codeBlockText(chunks[i - 1].content, chunk.content);
            continue;
        }
        run.append(chunk);
        runCharacters += chunk.content.size();
        if (runCharacters < kGroupCharacters)
            continue;
        // The group at the same place last time, if its chunks are the same
        // (contents compared too: chunk ids are only positions).
        const qsizetype at = groups.size();
        if (at < m_groups.size() && m_groups[at].chunks == run)
            groups.append(m_groups[at]);
        else
            groups.append({run, groupRow(run)});
        out.append(groups.last().row);
        run.clear();
        runCharacters = 0;
    }
    out += run;
    m_groups = std::move(groups);
    return out;
}

int ChunkListModel::catchingUpCount()
{
    return s_catchingUp;
}

void ChunkListModel::setRows(const QList<ChunkRow>& next)
{
    m_target = next;
    // Rows already being caught up with come in the turns already queued.
    if (m_catchUpScheduled) {
        emit chunksChanged();
        return;
    }
    if (!applyTarget(items().isEmpty() ? Apply::whole : Apply::ifSmall)) {
        m_catchUpScheduled = true;
        ++s_catchingUp;
        m_catchUpTimer.start(0);
    }
    emit chunksChanged();
}

void ChunkListModel::catchUp()
{
    if (!applyTarget(Apply::oneTurn)) {
        // A turn a frame: the frames in between draw what came so far.
        m_catchUpTimer.start(kTurnIntervalMilliseconds);
    } else {
        m_catchUpScheduled = false;
        --s_catchingUp;
    }
    emit chunksChanged();
}

bool ChunkListModel::applyTarget(Apply how)
{
    const QList<ChunkRow>& next = m_target;
    const QList<ChunkRow> current = items();
    const qsizetype n = current.size();
    const qsizetype m = next.size();
    qsizetype prefix = 0;
    while (prefix < n && prefix < m && current[prefix].key == next[prefix].key)
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < n - prefix && suffix < m - prefix && current[n - 1 - suffix].key == next[m - 1 - suffix].key)
        ++suffix;

    // The synced list replays one insertion or removal at a time and resets
    // on anything larger, which would rebuild every completed chunk's view.
    // So walk there: drop the replaced rows one by one, then add the new ones.
    // Lists with nothing in common are simply replaced (emptied first when
    // the new rows come in turns).
    qsizetype pending = 0;
    for (qsizetype i = prefix; i < m - suffix; ++i)
        pending += next[i].content.size() + kRowCost;
    // A refresh leaves a burst to turns of its own, behind what is queued.
    if (how == Apply::ifSmall && pending > kTurnBudget)
        return false;
    if (prefix + suffix > 0 || how == Apply::oneTurn) {
        QList<ChunkRow> step = current;
        if (prefix + suffix == 0 && n > 0) {
            step.clear();
            syncTo(step, keyOf);
        }
        for (qsizetype i = prefix; i < n - suffix && step.size() > prefix; ++i) {
            step.removeAt(prefix);
            syncTo(step, keyOf);
        }
        QElapsedTimer turn;
        turn.start();
        for (qsizetype i = prefix; i < m - suffix; ++i) {
            if (how == Apply::oneTurn && i > prefix && pending > kTurnBudget && turn.elapsed() >= kTurnMilliseconds) {
                // Out of budget: what follows the rows made so far (the old
                // end) goes too, so that the rows shown are the answer's
                // beginning in order.
                while (step.size() > i) {
                    step.removeLast();
                    syncTo(step, keyOf);
                }
                return false;
            }
            step.insert(i, next[i]);
            syncTo(step, keyOf);
        }
    }
    syncTo(next, keyOf);
    return true;
}

std::optional<QList<int>> ChunkListModel::changedRoles(const ChunkRow& before, const ChunkRow& after) const
{
    QList<int> roles;
    if (before.id != after.id)
        roles.append(IdRole);
    if (before.type != after.type)
        roles.append(TypeRole);
    if (before.language != after.language)
        roles.append(LanguageRole);
    if (before.content != after.content)
        roles.append(ContentRole);
    if (before.isComplete != after.isComplete)
        roles.append(IsCompleteRole);
    if (roles.isEmpty())
        return std::nullopt;
    return roles;
}

QVariant ChunkListModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ChunkRow& row = items().at(index.row());
    switch (role) {
    case IdRole: return row.id;
    case TypeRole: return row.type;
    case LanguageRole: return row.language;
    case ContentRole: return row.content;
    case IsCompleteRole: return row.isComplete;
    default: return {};
    }
}

QHash<int, QByteArray> ChunkListModel::roleNames() const
{
    return {{IdRole, "chunkId"},
            {TypeRole, "chunkType"},
            {LanguageRole, "language"},
            {ContentRole, "content"},
            {IsCompleteRole, "isComplete"}};
}

}  // namespace quorvel
