// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The embedded browser's disk cache as files: which files are cache entries,
// the address each entry file holds, and the deletions the cache viewer
// uses (a whole entry, a file even when read-only, emptied folders).
//
// The engine keeps one file per entry ("<16 hex digits>_0", with "_1" and
// "_s" beside it for further streams); the file starts with a 24-byte header
// (magic number, version, key length, key hash) followed by the entry's key,
// which ends in the address the entry was fetched from.
#include <QFile>
#include <QString>
#include <QStringList>

#include <optional>

// True for the name (not the path) of an entry's main file.
bool IsCacheEntryFile(const QString &fileName);

// The 24-byte header that starts an entry's files.
inline constexpr int kCacheEntryHeaderBytes = 24;
// Opens the file (named, not yet open) for reading and reads its header: the
// length of the key behind it (at most 64 KB), or nothing when the file
// cannot be read or does not start with one.
std::optional<quint32> OpenCacheEntry(QFile &file);

// The key stored in the entry file, or nothing when the file cannot be read
// or is not an entry file.
std::optional<QString> ReadCacheEntryKey(const QString &entryFile);

// The address inside a key: the key may carry a "1/0/" style prefix and an
// isolation part ("_dk_<site> <site> <address>"); the address is its last
// word.
QString AddressFromCacheKey(const QString &key);

// Every entry file below the folder, in folder-listing order. Links are
// neither listed nor followed, and a folder that is itself a link gives none.
QStringList CacheEntryFiles(const QString &cacheFolder);

// True when path is base or lies below it and every folder after base on the
// way is a real folder, not a symbolic link.
bool RealFoldersBelow(const QString &base, const QString &path);

// True when a real folder (not a link to one) is at the path and belongs to
// the user running the program: the only cache folders whose files the
// all-users listing shows and deletes.
bool IsOwnRealFolder(const QString &folder);

// Removes an entry from the cache: its main file and the further stream
// files beside it. The engine treats a missing entry as not cached and
// fetches the address anew.
void DeleteCacheEntry(const QString &entryFile);

// Deletes the file even when it is read-only; a second plain delete is tried
// when it is still there. Failures are ignored.
void 强制删除(const QString &path);

// Removes the folders that are empty, walking the list from its last entry to
// its first (deeper folders come later in a walk, so they go before their
// parents). Failures are ignored.
void 删除空文件夹(const QStringList &folders);
