// SPDX-License-Identifier: GPL-3.0-or-later
#include "download/core/DownloadListModel.h"

#include <algorithm>

namespace {

// Slot of a state in the per-state counters; 0 collects anything that is
// not one of the four states so that a stray value cannot index past them.
int stateSlot(RowState state)
{
    // Values 1 to 4 keep their own slot. Anything else lands in slot 0, so m_stateCounts, which
    // has five entries, is never indexed out of range. For example, int 7 gives 0.
    const int n = int(state);
    return n >= 1 && n <= 4 ? n : 0;
}

// The first markChanged starts the single-shot timer, and later marks within these 100 ms join the
// same dataChanged. A burst of chunk reports on one row therefore repaints it once.
constexpr int kFlushDelayMs = 100;

} // namespace

// The views' notifications around a batched removal.
struct DownloadListModel::RemovalHooks {
    DownloadListModel &model;
    // Lets m_rows.removeSorted reach this model's protected begin/end notifications for removed
    // ranges and resets.
    void beginRemove(int first, int last) { model.beginRemoveRows(QModelIndex(), first, last); }
    void endRemove() { model.endRemoveRows(); }
    void beginReset() { model.beginResetModel(); }
    void endReset() { model.endResetModel(); }
};

// The timer is single-shot and is started only by markChanged. A flush therefore follows the first
// unflushed change after at most 100 ms and then waits for the next change.
DownloadListModel::DownloadListModel(QObject *parent)
    : QAbstractTableModel(parent)
{
    m_flushTimer.setSingleShot(true);
    m_flushTimer.setInterval(kFlushDelayMs);
    connect(&m_flushTimer, &QTimer::timeout, this, &DownloadListModel::flushChanges);
}

// ColB has a caption here, but cellText gives it no text.
QString DownloadListModel::columnCaption(int column)
{
    switch (column) {
    case ColName: return QStringLiteral("名称");
    case ColType: return QStringLiteral("类型");
    case ColSize: return QStringLiteral("文件大小");
    case ColReceived: return QStringLiteral("已下载数");
    case ColProgress: return QStringLiteral("百分比");
    case ColFolder: return QStringLiteral("保存路径");
    case ColB: return QStringLiteral("B");
    default: return QString();
    }
}

// ColB and any column outside the enum fall to the default, so their cells are empty.
QString DownloadListModel::cellText(const DownloadRow &row, int column)
{
    switch (column) {
    case ColName: return row.name;
    case ColType: return row.type;
    case ColSize: return SizeText(row);
    case ColReceived: return ReceivedText(row);
    case ColProgress: return ProgressText(row);
    case ColFolder: return row.folder;
    default: return QString();
    }
}

bool DownloadListModel::addRow(const QString &address, const QString &name, const QString &type, const QString &folder,
                               const QString &referrer)
{
    // The duplicate test runs before beginInsertRows, so a refused address sends the views no
    // signal at all.
    if (m_rows.contains(address))
        return false;
    const int at = count();
    beginInsertRows(QModelIndex(), at, at);
    DownloadRow row;
    row.address = address;
    row.name = name;
    row.type = type;
    row.folder = folder;
    row.referrer = referrer;
    m_rows.append(std::move(row));
    // A fresh DownloadRow starts Waiting, so the Waiting counter takes the new row. Without this,
    // the counters would drift from the rows.
    ++m_stateCounts[stateSlot(RowState::Waiting)];
    endInsertRows();
    return true;
}

void DownloadListModel::setState(int index, RowState state)
{
    modify(index, [state](DownloadRow &row) { row.state = state; });
}

void DownloadListModel::clearTexts(int index)
{
    modify(index, [](DownloadRow &row) { row.clearProgress(); });
}

void DownloadListModel::resetForRedownload(int index, bool everyTypeToXxx)
{
    if (index < 0 || index >= count())
        return;
    // The first delete removes the file under the old type. For example, name "a", type "html"
    // deletes "a.html"; after the type becomes "xxx", the second delete removes "a.xxx".
    DeleteRowFile(at(index));
    modify(index, [everyTypeToXxx](DownloadRow &r) {
        r.state = RowState::Waiting;
        if (everyTypeToXxx || IsHtmOrHtmlType(r.type))
            r.type = QStringLiteral("xxx");
        r.clearProgress();
    });
    DeleteRowFile(at(index)); // the name with its new type
    // The address is rotated in its own modify, after the reset is already applied. If the rotated
    // address collides with another row, modify returns false and the row keeps its old address,
    // but stays Waiting and emptied. For example, "a|b" becomes "b|a".
    modify(index, [](DownloadRow &r) { r.address = 对调url(r.address); });
}

void DownloadListModel::removeRowsAt(QVector<int> indices)
{
    indices = m_rows.normalized(std::move(indices));
    if (indices.isEmpty())
        return;
    // Pending notifications name positions that are about to move.
    flushChanges();
    // States are read while the indices still name the rows to be removed, so the per-state
    // counters lose exactly these rows.
    for (int i : std::as_const(indices))
        --m_stateCounts[stateSlot(m_rows.at(i).state)];
    m_rows.removeSorted(indices, RemovalHooks{*this});
}

// Stopping the timer and forgetting the dirty range keeps a pending flush from announcing rows
// that the reset has just removed.
void DownloadListModel::clear()
{
    beginResetModel();
    m_flushTimer.stop();
    m_dirty.reset();
    m_rows.clear();
    m_stateCounts.fill(0);
    endResetModel();
}

void DownloadListModel::reorder(const QVector<int> &newOrder)
{
    QVector<int> inverse;
    // When inverseOrder refuses newOrder, the list stays as it is and the views hear nothing.
    if (!m_rows.inverseOrder(newOrder, inverse))
        return;
    // Pending dirty positions refer to the old order, so they are sent before the rows move.
    flushChanges();
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    m_rows.reorder(newOrder);
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    // inverse maps an old row to its new position. For example, newOrder {2,0,1} gives inverse
    // {1,2,0}, so a persistent index on old row 0 moves to row 1.
    for (const QModelIndex &idx : from)
        to.append(idx.isValid() ? index(inverse[idx.row()], idx.column()) : QModelIndex());
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int DownloadListModel::统计未下载项数目() const
{
    int n = 0;
    for (int i = 0; i < count(); ++i)
        n += m_rows.at(i).progressEmpty();
    return n;
}

bool DownloadListModel::检测是否下载列表完毕() const
{
    // An empty list gives 0 + 0 == 0, so it counts as finished.
    return countInState(RowState::Done) + countInState(RowState::Failed) == count();
}

int DownloadListModel::CountErrorAndPageRows() const
{
    int n = 0;
    for (int i = 0; i < count(); ++i) {
        const DownloadRow &row = m_rows.at(i);
        // The || counts a Failed row of type "html" once, not twice.
        n += row.state == RowState::Failed || IsHtmOrHtmlType(row.type);
    }
    return n;
}

int DownloadListModel::countInState(RowState state) const
{
    const int slot = stateSlot(state);
    // Slot 0 gathers stray states and is not reported for any state; it reads as 0.
    return slot == 0 ? 0 : m_stateCounts[slot];
}

QString DownloadListModel::counterText() const
{
    return QStringLiteral("总数:") + QString::number(count()) + QStringLiteral(" 正在下载:")
        + QString::number(countInState(RowState::Downloading)) + QStringLiteral(" 等待:")
        + QString::number(countInState(RowState::Waiting)) + QStringLiteral(" 已完成:")
        + QString::number(countInState(RowState::Done)) + QStringLiteral(" 失败:")
        + QString::number(countInState(RowState::Failed));
}

void DownloadListModel::flushChanges()
{
    m_flushTimer.stop();
    if (m_dirty.empty())
        return;
    const int first = m_dirty.first;
    // The dirty range is clamped to the last existing row. For example, a range of 3..9 with 5
    // rows sends 3..4, and an emptied list gives first > last, so nothing is sent. Each flushed
    // row is repainted in every column.
    const int last = std::min(m_dirty.last, count() - 1);
    m_dirty.reset();
    if (first <= last)
        emit dataChanged(index(first, 0), index(last, ColumnCount - 1));
}

int DownloadListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

int DownloadListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(ColumnCount);
}

QVariant DownloadListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    const DownloadRow &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    // RawValueRole answers with the same text as DisplayRole.
    case RawValueRole:
        if (index.column() < 0 || index.column() >= ColumnCount)
            return {};
        return cellText(row, index.column());
    // The state as its number, for example Done gives 3.
    case StateRole: return int(row.state);
    case AddressRole: return row.address;
    default: return {};
    }
}

QVariant DownloadListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount)
        return columnCaption(section);
    // Vertical headers and other roles get the base class's answer.
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags DownloadListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void DownloadListModel::markChanged(int index)
{
    m_dirty.mark(index);
    // The timer is not restarted while running. Steady changes therefore still flush every 100 ms
    // instead of postponing the flush forever.
    if (!m_flushTimer.isActive())
        m_flushTimer.start();
}

void DownloadListModel::countStateChange(int index, RowState from, RowState to)
{
    --m_stateCounts[stateSlot(from)];
    ++m_stateCounts[stateSlot(to)];
    // The id, not the index, is sent, so a listener can still find the row after sorting or
    // removal. The signal goes out at once, on every change into Done or Failed, Done to Failed
    // included.
    if (to == RowState::Done || to == RowState::Failed)
        emit rowEnded(idAt(index));
}
