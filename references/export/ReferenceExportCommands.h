// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The download window's reference commands, without widgets: "导出题录" ▸
// "全部…", "完成项…", "选中项…" write the rows' references in the format the
// save dialog's file type names, each Done row's file attached (relative to
// the export's folder while "附件使用相对路径" stays ticked), and close with
// "题录导出完毕：共 N 条，附件 M 个，缺少附件 K 个"; "复制 GB/T 7714 引文" puts the
// selected rows' GB/T 7714 reference list on the clipboard. The window wires
// its menu to these and gives the rows its view has selected.
#include "references/core/ReferenceWriters.h"

#include <QObject>
#include <QString>
#include <QVector>

#include <functional>

class DownloadListModel;

// Which rows an export takes.
enum class ReferenceRows { All, Done, Selected };

class ReferenceExportCommands final : public QObject {
    Q_OBJECT

public:
    ReferenceExportCommands(DownloadListModel &list, std::function<QVector<int>()> selectedRows,
                            QObject *parent = nullptr);

    // The store file both stores are in; empty: the default one.
    void setStorePath(const QString &path) { m_storePath = path; }

    void exportReferences(ReferenceRows rows);
    void 导出全部题录() { exportReferences(ReferenceRows::All); }
    void 导出完成项题录() { exportReferences(ReferenceRows::Done); }
    void 导出选中项题录() { exportReferences(ReferenceRows::Selected); }
    // The selected rows' numbered GB/T 7714 lines on the clipboard; false
    // (and an error box) when they cannot be rendered.
    bool 复制GBT引文();

    // The save dialog's file types, in the order offered.
    static QString Filters();
    // The format a chosen file type or, failing that, the file's suffix names.
    static ReferenceFormat FormatOf(const QString &filter, const QString &path);
    // "题录导出完毕：共 N 条，附件 M 个，缺少附件 K 个".
    static QString ClosingMessage(int records, int attached, int missing);

private:
    QVector<int> rowsOf(ReferenceRows rows) const;

    DownloadListModel &m_list;
    std::function<QVector<int>()> m_selectedRows;
    QString m_storePath;
};
