// SPDX-License-Identifier: GPL-3.0-or-later
#include "download/core/RecentFolderList.h"

#include "common/TextCodec.h"
#include "platform/OwnFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace {
constexpr int kMaxLines = 100;
// A hundred folder paths; a larger file is not the list.
constexpr qint64 kMaxListBytes = 1024 * 1024;
} // namespace

QString SaveListFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/SaveList.dat");
}

bool LoadListFromFile(QStringList &list, const QString &path)
{
    // One of the program's own files: never read through a link or a fifo.
    QByteArray bytes;
    if (ReadOwnFile(path, kMaxListBytes, &bytes) != OwnFileFault::None)
        return false;
    const QString text = DecodeAnsi(bytes);
    list.clear();
    // Older files may end lines with a bare CR or LF; each counts as a line end.
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    int counted = 0;
    for (const QString &raw : text.split(lineEnd)) {
        const QString line = TrimSpaces(raw);
        if (line.isEmpty())
            continue;
        if (++counted > kMaxLines)
            break;
        if (!list.contains(line, Qt::CaseInsensitive))
            list.append(line);
    }
    return true;
}

bool SaveListToFile(const QStringList &list, const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QString text;
    for (const QString &entry : list)
        text += entry + QStringLiteral("\r\n");
    if (list.isEmpty())
        text = QStringLiteral("\r\n");
    return WriteOwnFile(path, EncodeAnsi(text));
}
