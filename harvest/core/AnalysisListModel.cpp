// SPDX-License-Identifier: GPL-3.0-or-later
#include "harvest/core/AnalysisListModel.h"

#include <algorithm>

// The views' notifications around a batched removal.
struct AnalysisListModel::RemovalHooks {
    // Held by reference: the hooks live only for the one removeSorted call that removeRowsAt
    // makes, so they never outlive the model.
    AnalysisListModel &model;
    void beginRemove(int first, int last) { model.beginRemoveRows(QModelIndex(), first, last); }
    void endRemove() { model.endRemoveRows(); }
    void beginReset() { model.beginResetModel(); }
    void endReset() { model.endResetModel(); }
};

AnalysisListModel::AnalysisListModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

// Static, so callers can read captions without a model. ColSiteType's caption is a single space,
// and any other column gets an empty string.
QString AnalysisListModel::columnCaption(int column)
{
    switch (column) {
    case ColTitle: return QStringLiteral("标题");
    case ColType: return QStringLiteral("类型");
    case ColStatus: return QStringLiteral("分析状态");
    case ColFolder: return QStringLiteral("保存路径");
    case ColSiteType: return QStringLiteral(" ");
    default: return QString();
    }
}

int AnalysisListModel::indexOfUrl(const QString &url) const
{
    return m_items.indexOf(url);
}

// The duplicate check comes before beginInsertRows, so a refused address sends views no insert
// notification. A new item always goes at the end and keeps the default NotAnalysed status.
bool AnalysisListModel::加入LV1(const QString &title, const QString &url, const QString &referrer, const QString &type,
                                const QString &folder, const QString &网站类型)
{
    if (m_items.contains(url))
        return false;
    const int row = count();
    beginInsertRows(QModelIndex(), row, row);
    AnalysisItem item;
    item.title = title;
    item.url = url;
    item.referrer = referrer;
    item.type = type;
    item.folder = folder;
    item.网站类型 = 网站类型;
    m_items.append(item);
    endInsertRows();
    return true;
}

void AnalysisListModel::setStatus(int index, AnalysisStatus status)
{
    // Out-of-range rows are ignored, and setting the same status again emits nothing.
    if (index < 0 || index >= count() || m_items.at(index).status == status)
        return;
    m_items.edit(index).status = status;
    // Only the status cell of that row is reported as changed.
    const QModelIndex cell = this->index(index, ColStatus);
    emit dataChanged(cell, cell, {Qt::DisplayRole});
}

void AnalysisListModel::removeRowsAt(QVector<int> indices)
{
    // The indices are taken by value and moved into normalized, so the caller's vector is left
    // untouched.
    m_items.removeSorted(m_items.normalized(std::move(indices)), RemovalHooks{*this});
}

int AnalysisListModel::removeIf(const std::function<bool(const AnalysisItem &)> &pick)
{
    // Picks are collected first and removed in one batch afterwards, so the predicate sees stable
    // rows. The collected indices are ascending and unique.
    QVector<int> doomed;
    for (int i = 0; i < count(); ++i) {
        if (pick(m_items.at(i)))
            doomed.push_back(i);
    }
    removeRowsAt(doomed);
    return int(doomed.size());
}

void AnalysisListModel::clear()
{
    // An empty list skips the reset, so views are not reset for nothing.
    if (m_items.count() == 0)
        return;
    beginResetModel();
    m_items.clear();
    endResetModel();
}

int AnalysisListModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: any valid parent has no children.
    return parent.isValid() ? 0 : count();
}

int AnalysisListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(ColumnCount);
}

QVariant AnalysisListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return QVariant();
    const AnalysisItem &item = m_items.at(index.row());
    // Display and tooltip share the column's text. UrlRole and ReferrerRole ignore the column. An
    // unknown column or role gives an empty QVariant.
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        switch (index.column()) {
        case ColTitle: return item.title;
        case ColType: return item.type;
        case ColStatus: return AnalysisStatusText(item.status);
        case ColFolder: return item.folder;
        case ColSiteType: return item.网站类型;
        default: return QVariant();
        }
    case UrlRole: return item.url;
    case ReferrerRole: return item.referrer;
    default: return QVariant();
    }
}

QVariant AnalysisListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and other roles get no caption.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QVariant();
    return columnCaption(section);
}

Qt::ItemFlags AnalysisListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable; // titles are never edited in place
}
