// SPDX-License-Identifier: GPL-3.0-or-later
#include "download/core/SavePlan.h"

#include "common/Paths.h"
#include "download/core/DocumentStore.h"
#include "download/core/DownloadListModel.h"
#include "download/core/FileTypes.h"
#include "download/core/PartialFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace {

// The types the recognizer gives (打开文件判断文件类型), as extensions;
// web pages apart.
const char *const kRecognizedTypes[] = {"pdf", "caj", "kdh", "nh",  "tif", "rtf", "exe", "rar", "zip", "docx", "swf",
                                        "rm",  "wma", "mp3", "png", "gif", "jpg", "doc", "xls", "ppt", "caa"};

// The length of a regular file at path (a link is not followed), or -1.
qint64 RegularFileSize(const QString &path)
{
    struct stat st { };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return qint64(st.st_size);
}

QString TypedPath(const QString &folder, const QString &name, const QString &type)
{
    QString path = WithTrailingSlash(folder) + name;
    if (!type.isEmpty())
        path += QLatin1Char('.') + type;
    return path;
}

} // namespace

QString ExistingCopy::path(const QString &folder) const
{
    return TypedPath(folder, name, type);
}

ExistingCopy FindExistingCopy(const DownloadRow &row, DocumentStore *store, bool recordedPages)
{
    ExistingCopy copy;
    const bool pageAsked = recordedPages || IsWebPageType(row.type);
    if (store) {
        if (const auto record = store->find(选择url(row.address), row.folder)) {
            const QString path = record->filePath();
            const qint64 size = RegularFileSize(path);
            if (size == record->size && (pageAsked || !IsWebPageType(record->type))) {
                copy.name = QFileInfo(path).fileName();
                if (!record->type.isEmpty() && copy.name.endsWith(QLatin1Char('.') + record->type))
                    copy.name.chop(record->type.size() + 1);
                copy.type = record->type;
                copy.size = size;
                copy.recorded = true;
                return copy;
            }
        }
    }
    // The row's own name: what the list asked for.
    copy.size = RegularFileSize(TypedPath(row.folder, row.name, row.type));
    if (copy.found()) {
        copy.name = row.name;
        copy.type = row.type;
        return copy;
    }
    for (const char *known : kRecognizedTypes) {
        const QString type = QLatin1String(known);
        if (type.compare(row.type, Qt::CaseInsensitive) == 0)
            continue;
        const QString path = TypedPath(row.folder, row.name, type);
        const qint64 size = RegularFileSize(path);
        if (size < 0 || 打开文件判断文件类型(path) != type)
            continue;
        copy.name = row.name;
        copy.type = type;
        copy.size = size;
        return copy;
    }
    return {};
}

void RemoveRecordedPage(const DownloadRow &row, DocumentStore *store)
{
    if (!store || IsWebPageType(row.type))
        return;
    const QString address = 选择url(row.address);
    const auto record = store->find(address, row.folder);
    if (!record || !IsWebPageType(record->type))
        return;
    const QString path = record->filePath();
    if (RegularFileSize(path) == record->size && FileSha256(path) == record->sha256)
        QFile::remove(path);
    store->forget(address, row.folder);
}

bool PrepareSlotRow(DownloadListModel &list, int row)
{
    const QString folder = CreateRowFolder(list.at(row).folder);
    if (folder.isEmpty()) {
        list.modify(row, [](DownloadRow &r) {
            r.state = RowState::Failed;
            r.setSizeNote(RowNote::TransferFailed);
        });
        return false;
    }
    list.modify(row, [&folder](DownloadRow &r) {
        r.name = SanitizeFileName(r.name);
        r.folder = WithTrailingSlash(folder);
    });
    return true;
}

TransferReason FolderNotMadeReason(const QString &folder)
{
    return {ReasonKind::FolderNotMade, 0, 0, folder};
}

bool NeedsDownload(DownloadListModel &list, int row, DuplicateMode mode, DocumentStore *store)
{
    if (mode != DuplicateMode::Skip)
        return true;
    const DownloadRow &r = list.at(row);
    const ExistingCopy copy = FindExistingCopy(r, store);
    if (!copy.found()) {
        RemoveRecordedPage(r, store);
        return true;
    }
    const qint64 length = copy.size;
    // The row is Done: what an earlier cut transfer of it kept goes (as
    // does a record a killed run left after the document took its name).
    RemovePartial(PartialPathFor(r.folder, 选择url(r.address)));
    list.modify(row, [length, &copy](DownloadRow &d) {
        d.name = copy.name;
        d.type = copy.type;
        d.state = RowState::Done;
        d.setSize(length);
        d.received = length;
        d.setProgressNote(RowNote::AlreadyThere);
    });
    return false;
}

QString PlanSlotSavePath(DownloadListModel &list, int row, DuplicateMode mode, const QStringList &inFlight,
                         DocumentStore *store)
{
    if (mode == DuplicateMode::Overwrite) {
        const DownloadRow &r = list.at(row);
        const ExistingCopy copy = FindExistingCopy(r, store, true);
        if (copy.found() && !inFlight.contains(copy.path(r.folder))) {
            list.modify(row, [&copy](DownloadRow &d) {
                d.name = copy.name;
                d.type = copy.type;
            });
            return RowFilePath(list.at(row));
        }
    }
    const DownloadRow &r = list.at(row);
    QString baseName;
    const QString savePath = 重命名保存路径(r.folder, r.name, r.type, baseName, mode, inFlight);
    list.modify(row, [&baseName](DownloadRow &d) { d.name = baseName; });
    return savePath;
}

QString PlanSingleConnectionSavePath(DownloadListModel &list, int row, const QString &extension, DuplicateMode mode,
                                     const QStringList &inFlight, DocumentStore *store)
{
    QString savePath;
    // Made before the edit: nothing that touches the file system or may
    // report runs inside the model's callback.
    const QString folder = CreateRowFolder(list.at(row).folder);
    const bool folderMade = !folder.isEmpty();
    ExistingCopy copy;
    if (mode == DuplicateMode::Overwrite && folderMade) {
        DownloadRow planned = list.at(row);
        planned.name = SanitizeFileName(planned.name);
        planned.folder = WithTrailingSlash(folder);
        copy = FindExistingCopy(planned, store, true);
        // The list's own name and type leave the headers' type in charge,
        // as before: only a copy the record or its bytes name is taken.
        if (!copy.recorded && copy.type.compare(planned.type, Qt::CaseInsensitive) == 0)
            copy = {};
    }
    // Skip mode never replaces a file: one under the name the headers make
    // (a type the row did not name) is somebody else's.
    bool taken = false;
    if (mode == DuplicateMode::Skip) {
        DownloadRow planned = list.at(row);
        planned.name = SanitizeFileName(planned.name);
        if (folderMade)
            planned.folder = WithTrailingSlash(folder);
        if (!extension.isEmpty())
            planned.type = extension;
        taken = FileExists(RowFilePath(planned));
    }
    list.modify(row, [&](DownloadRow &r) {
        r.name = SanitizeFileName(r.name);
        // A folder that could not be made keeps the text the row asked for.
        if (folderMade)
            r.folder = WithTrailingSlash(folder);
        if (!extension.isEmpty())
            r.type = extension;
        if (copy.found() && !inFlight.contains(copy.path(r.folder))) {
            r.name = copy.name;
            r.type = copy.type;
        }
        if (mode == DuplicateMode::Rename || taken || inFlight.contains(RowFilePath(r))) {
            QString chosen;
            savePath = 重命名保存路径(r.folder, r.name, r.type, chosen, mode, inFlight);
            r.name = chosen;
        } else {
            savePath = RowFilePath(r);
        }
    });
    // Whatever the name turned into, the file goes into the row's folder.
    const DownloadRow &r = list.at(row);
    const bool insideFolder = folderMade
        && QDir::cleanPath(QFileInfo(savePath).absolutePath())
            == QDir::cleanPath(QFileInfo(r.folder + QLatin1Char('x')).absolutePath());
    return insideFolder ? savePath : QString();
}
