// SPDX-License-Identifier: GPL-3.0-or-later
#include "references/export/ReferenceExportCommands.h"

#include "download/core/DocumentStore.h"
#include "download/core/DownloadListModel.h"
#include "download/core/DownloadSettings.h"
#include "download/core/ReferenceStore.h"
#include "platform/DialogService.h"
#include "references/export/ReferenceBatch.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>

namespace {

// FormatOf compares the dialog's chosen filter against these exact strings. BibTeX and BibLaTeX
// share *.bib, so only the filter can tell them apart.
const QString kRis = QStringLiteral("RIS (*.ris)");
const QString kBibTeX = QStringLiteral("BibTeX (*.bib)");
const QString kBibLaTeX = QStringLiteral("BibLaTeX (*.bib)");
const QString kCslJson = QStringLiteral("CSL-JSON (*.json)");
const QString kGbt = QStringLiteral("GB/T 7714 (*.txt)");

} // namespace

ReferenceExportCommands::ReferenceExportCommands(DownloadListModel &list, std::function<QVector<int>()> selectedRows,
                                                 QObject *parent)
    : QObject(parent)
    , m_list(list)
    , m_selectedRows(std::move(selectedRows))
{
}

QString ReferenceExportCommands::Filters()
{
    return QStringList{kRis, kBibTeX, kBibLaTeX, kCslJson, kGbt}.join(QStringLiteral(";;"));
}

ReferenceFormat ReferenceExportCommands::FormatOf(const QString &filter, const QString &path)
{
    if (filter == kBibTeX)
        return ReferenceFormat::BibTeX;
    if (filter == kBibLaTeX)
        return ReferenceFormat::BibLaTeX;
    if (filter == kCslJson)
        return ReferenceFormat::CslJson;
    if (filter == kGbt)
        return ReferenceFormat::Gbt7714;
    if (filter == kRis)
        return ReferenceFormat::Ris;
    // The suffix is used only when the filter matches none of the five. "refs.JSON" lowers to
    // "json" and gives CslJson, and "bib" always means BibTeX, never BibLaTeX.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"bib")
        return ReferenceFormat::BibTeX;
    if (suffix == u"json")
        return ReferenceFormat::CslJson;
    if (suffix == u"txt")
        return ReferenceFormat::Gbt7714;
    // Any other suffix, or none, falls back to RIS.
    return ReferenceFormat::Ris;
}

QString ReferenceExportCommands::ClosingMessage(int records, int attached, int missing)
{
    return QStringLiteral("题录导出完毕：共 %1 条，附件 %2 个，缺少附件 %3 个").arg(records).arg(attached).arg(missing);
}

QVector<int> ReferenceExportCommands::rowsOf(ReferenceRows rows) const
{
    QVector<int> out;
    // Selected rows come only from the window's callback. Without one the list is empty, and
    // exportReferences returns before any dialog.
    if (rows == ReferenceRows::Selected)
        return m_selectedRows ? m_selectedRows() : out;
    for (int i = 0; i < m_list.count(); ++i) {
        // For Done, only rows whose state is Done are taken; All takes every index.
        if (rows == ReferenceRows::All || m_list.at(i).state == RowState::Done)
            out << i;
    }
    return out;
}

namespace {

QVector<BatchItem> batchOf(const DownloadListModel &list, const QVector<int> &rows)
{
    QVector<BatchItem> items;
    for (int i : rows) {
        const DownloadRow &row = list.at(i);
        // The row's address goes through 选择url, and that result is what both stores are searched
        // by. The item is done only when the row is Done.
        items << BatchItem{选择url(row.address), row.folder, row.name, row.state == RowState::Done};
    }
    return items;
}

QString storePath(const QString &path)
{
    // Both the reference store and the document store are opened on this one path.
    return path.isEmpty() ? DocumentStore::defaultPath() : path;
}

} // namespace

void ReferenceExportCommands::exportReferences(ReferenceRows which)
{
    const QVector<int> rows = rowsOf(which);
    // With no rows the command ends silently, and no dialog is shown.
    if (rows.isEmpty())
        return;
    FileDialogRequest request;
    request.filter = Filters();
    request.defaultExt = QStringLiteral("ris");
    request.initialPath = DownloadSettings::instance().fileDialogFolder();
    request.option = QStringLiteral("附件使用相对路径");
    // The checkbox starts ticked, so attachment paths are relative unless it is cleared.
    request.optionChecked = true;
    const std::optional<SavedFileChoice> choice = DialogService::instance().saveFileChoice(request);
    // A cancelled dialog, or an empty path, writes nothing.
    if (!choice || choice->path.isEmpty())
        return;
    const ReferenceFormat format = FormatOf(choice->filter, choice->path);
    QString path = choice->path;
    // The suffix is added only when none was typed: "refs" under the BibLaTeX filter becomes
    // "refs.bib". A typed suffix is kept even when the filter chose another format.
    if (QFileInfo(path).suffix().isEmpty())
        path += u'.' + ReferenceFormatSuffix(format);

    // Both stores are opened for this export alone, so they read what is stored at this moment.
    const ReferenceStore references(storePath(m_storePath));
    const DocumentStore documents(storePath(m_storePath));
    const BatchReferences batch = GatherReferences(batchOf(m_list, rows), references, &documents);
    ReferenceExportPlace place;
    // The attachment paths are made relative to the chosen file's absolute folder.
    place.folder = QFileInfo(path).absolutePath();
    place.relative = choice->optionChecked;
    // The style file is loaded before each render, and the referenceStyleFile call then reads it.
    DownloadSettings::instance().loadReferenceStyleFile();
    QByteArray bytes;
    QString error;
    if (!WriteReferences(format, batch.entries, place, DownloadSettings::instance().referenceStyleFile(), bytes,
                         error)) {
        ShowError(error);
        return;
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // export leaves any existing file as it was.
    QSaveFile file(path);
    // A short write counts as a failure, just as a failed open or commit does.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        ShowError(file.errorString());
        return;
    }
    ShowInformation(ClosingMessage(int(batch.entries.size()), batch.attached, batch.missing));
}

bool ReferenceExportCommands::复制GBT引文()
{
    const QVector<int> rows = rowsOf(ReferenceRows::Selected);
    // The clipboard needs a QGuiApplication. Without one, the method returns false and shows no
    // message.
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (rows.isEmpty() || !app)
        return false;
    const ReferenceStore references(storePath(m_storePath));
    // No document store is passed, so no files are looked up; the GB/T list has no use for them.
    const BatchReferences batch = GatherReferences(batchOf(m_list, rows), references, nullptr);
    DownloadSettings::instance().loadReferenceStyleFile();
    QByteArray bytes;
    QString error;
    // A default place (empty folder, relative true) is enough here, since no entry has files.
    if (!WriteReferences(ReferenceFormat::Gbt7714, batch.entries, ReferenceExportPlace{},
                         DownloadSettings::instance().referenceStyleFile(), bytes, error)) {
        ShowError(error);
        return false;
    }
    // The writer's CRLF line ends become LF in the clipboard text.
    QGuiApplication::clipboard()->setText(
        QString::fromUtf8(bytes).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    return true;
}
