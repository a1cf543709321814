// SPDX-License-Identifier: GPL-3.0-or-later
#include "download/core/RedownloadRules.h"

#include "download/core/DownloadListModel.h"
#include "download/core/DownloadRow.h"

namespace {

// Walks every row by index and resets each row the rule accepts, passing everyTypeToXxx through.
// It calls flushChanges once after the loop, not once per row, and answers the count of rows
// reset. With no matching rows it answers 0 but still flushes.
template <typename Rule> int resetWhere(DownloadListModel &list, Rule rule, bool everyTypeToXxx)
{
    int reset = 0;
    for (int i = 0; i < list.count(); ++i) {
        if (rule(list.at(i))) {
            list.resetForRedownload(i, everyTypeToXxx);
            ++reset;
        }
    }
    list.flushChanges();
    return reset;
}

} // namespace

int RedownloadFailedRows(DownloadListModel &list)
{
    return resetWhere(
        list, [](const DownloadRow &r) { return r.state == RowState::Failed; }, false);
}

// Only Done or Failed rows are reset; rows in other states are left alone even when their type is
// a web page.
int RedownloadPageRows(DownloadListModel &list)
{
    return resetWhere(
        list,
        [](const DownloadRow &r) {
            return (r.state == RowState::Done || r.state == RowState::Failed) && IsWebPageType(r.type);
        },
        true);
}
