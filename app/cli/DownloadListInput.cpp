// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/DownloadListInput.h"

#include "app/cli/CliSupport.h"
#include "common/Paths.h"
#include "common/TextCodec.h"
#include "download/core/DownloadRow.h"
#include "download/core/SaveNames.h"

#include <QFile>
#include <QUrl>

#include <cstdio>

#include <unistd.h>

namespace {

// A relative folder lies inside --folder: one that climbs out with ".." is
// refused before anything is fetched.
bool climbsOut(const QString &folder)
{
    if (IsAbsoluteFilePath(folder))
        return false;
    const QStringList parts = folder.split(u'/');
    return parts.contains(QStringLiteral(".."));
}

void fillFromJob(const DownloadJob &job, ListLine &line)
{
    // An empty name, or one that shows nothing, comes from the last segment
    // of the address's path: the query and the fragment name no file.
    if (SanitizeFileName(line.name).isEmpty()) {
        const QUrl url(选择url(line.address));
        line.name = NameFromUrl(url.isValid() ? url.path(QUrl::FullyDecoded) : 选择url(line.address), true);
    }
    if (SanitizeFileName(line.name).isEmpty())
        line.name = QStringLiteral("download");
    if (line.folder.isEmpty())
        line.folder = job.folder;
    else
        line.folder = WithTrailingSlash(AbsoluteFilePath(line.folder, job.folder));
    if (line.referrer.isEmpty())
        line.referrer = job.referrer;
}

bool readListFile(const DownloadJob &job, std::vector<NumberedListLine> &entries, QString &error);

} // namespace

bool readDownloadList(const DownloadJob &job, std::vector<NumberedListLine> &entries, QString &error)
{
    if (!job.listPath.isEmpty() && !readListFile(job, entries, error))
        return false;
    int argument = 0;
    for (const QString &address : job.addresses) {
        NumberedListLine entry;
        entry.number = -++argument;
        entry.line.address = address;
        // -o NAME: the file's name, its extension the row's type.
        const qsizetype dot = job.outputName.lastIndexOf(u'.');
        entry.line.name = dot > 0 ? job.outputName.left(dot) : job.outputName;
        entry.line.type = dot > 0 ? job.outputName.mid(dot + 1) : QString();
        fillFromJob(job, entry.line);
        entries.push_back(entry);
    }
    return true;
}

QString RowLabel(const NumberedListLine &entry)
{
    return entry.number > 0 ? QStringLiteral("line %1").arg(entry.number)
                            : QStringLiteral("address %1").arg(-entry.number);
}

namespace {

bool readListFile(const DownloadJob &job, std::vector<NumberedListLine> &entries, QString &error)
{
    QFile file;
    bool opened = false;
    if (job.listPath == u"-") {
        if (::isatty(STDIN_FILENO) == 1)
            printNotice("download", QStringLiteral("reading the list from the terminal; end it with Ctrl-D"));
        // By its descriptor: Qt reads lines of a stdio stream with fgets,
        // which would end a line at a NUL byte.
        opened = file.open(STDIN_FILENO, QIODevice::ReadOnly);
    } else {
        file.setFileName(job.listPath);
        opened = file.open(QIODevice::ReadOnly);
    }
    if (!opened) {
        error = QStringLiteral("cannot read the list \"%1\": %2").arg(QuotedExcerpt(job.listPath), file.errorString());
        return false;
    }
    const QString listName = QuotedExcerpt(job.listPath);
    ListFileFault fault;
    if (!ReadListFile(file, entries, fault)) {
        error = QStringLiteral("%1 line %2: %3").arg(listName).arg(fault.line).arg(fault.message);
        return false;
    }
    for (NumberedListLine &entry : entries) {
        if (climbsOut(entry.line.folder)) {
            error = QStringLiteral("%1 line %2: the folder \"%3\" leaves --folder with \"..\"; a relative folder "
                                   "lies inside it")
                        .arg(listName)
                        .arg(entry.number)
                        .arg(QuotedExcerpt(entry.line.folder));
            return false;
        }
        fillFromJob(job, entry.line);
    }
    return true;
}

} // namespace
