// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Small file helpers for tests that check what ended up on disk.
#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>
#include <QStringList>

namespace TestFiles {

// The file's bytes, or empty when it cannot be read.
inline QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates or truncates the file with the bytes; false when it cannot.
inline bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Every file under the folder, hidden ones included, relative to it, sorted.
inline QStringList FilesUnder(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

// A cut transfer's partial file or its record (".lh-….part", ".lh-….info"),
// or the new copy of a record or note that a kill left before its rename
// (".lh-….info.new-XXXXXX"; the next run's sweep removes it).
inline bool IsPartialFile(const QString &path)
{
    const QString name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    return name.startsWith(QLatin1String(".lh-"))
        && (name.endsWith(QLatin1String(".part")) || name.endsWith(QLatin1String(".info"))
            || name.contains(QLatin1String(".new-")));
}

// The files of a listing that are not partial files.
inline QStringList WithoutPartials(QStringList files)
{
    files.removeIf(IsPartialFile);
    return files;
}

// The partial files of a listing.
inline QStringList PartialsOnly(QStringList files)
{
    files.removeIf([](const QString &path) { return !IsPartialFile(path); });
    return files;
}

} // namespace TestFiles
