// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ui/ListViewRoutines.h"

#include "common/ui/WindowRoutines.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QTreeView>

#include <algorithm>

// Column 1 is header section 0, and the range is checked against the columns under the root index
// only. For example, with 3 columns, column 3 resizes section 2, while column 0 or 4 returns
// before touching the header.
void SetColumnWidth(QTreeView *list, int column, int code)
{
    if (!list || !list->model() || !list->header())
        return;
    const int columns = list->model()->columnCount(list->rootIndex());
    if (column < 1 || column > columns)
        return;
    const int c = column - 1;
    if (code > 0) {
        list->header()->resizeSection(c, code);
    } else if (code == -1) {
        // The tree's own contents hint; public through the item-view base.
        const QAbstractItemView *view = list;
        // Unlike -2, this size hint takes no account of the header's text, but the header's
        // minimum section size keeps the column from collapsing.
        list->header()->resizeSection(c, std::max(view->sizeHintForColumn(c), list->header()->minimumSectionSize()));
    } else if (code == -2) {
        list->resizeColumnToContents(c);
    }
}

void AutoSizeAllColumns(QTreeView *list, int code)
{
    if (!list || !list->model())
        return;
    const int columns = list->model()->columnCount(list->rootIndex());
    for (int column = 1; column <= columns; ++column)
        SetColumnWidth(list, column, code);
}

void FitDownloadListColumns(QTreeView *list)
{
    // Widths come first, then stripes. StripeListRows also fixes the row height, at 17 pixels or
    // taller when the list's font needs more.
    AutoSizeAllColumns(list, -2);
    StripeListRows(list, 17);
}
