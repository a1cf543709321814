// SPDX-License-Identifier: GPL-3.0-or-later
// The browser cache records the cache viewer reads from disk: the input (a
// 4-byte little-endian length, then that many bytes of the entry's main file,
// then its "_s" file) becomes both files in the scratch folder; the key, the
// body, its name and the decoded document are read back.
#include "fuzz/FuzzSupport.h"
#include "tools/core/BrowserCacheFiles.h"
#include "tools/core/CacheEntryBody.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>

namespace {
void put(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        fuzz::fail("the scratch file takes the input", path);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString main = fuzz::scratchFolder() + QStringLiteral("/00000000000000a1_0");
    static const QString sparse = fuzz::scratchFolder() + QStringLiteral("/00000000000000a1_s");
    static const QString copy = fuzz::scratchFolder() + QStringLiteral("/document");
    const QByteArray all = fuzz::bytes(data, size);
    const quint32 mainBytes = all.size() >= 4 ? qFromLittleEndian<quint32>(all.constData()) : 0;
    const QByteArray rest = all.mid(4);
    put(main, rest.left(qsizetype(std::min<quint64>(mainBytes, quint64(rest.size())))));
    put(sparse, rest.mid(qsizetype(std::min<quint64>(mainBytes, quint64(rest.size())))));
    QFile::remove(copy);

    ReadCacheEntryKey(main);
    const std::optional<CacheEntryBody> body = ReadCacheEntryBody(main);
    if (!body)
        return 0;
    const qint64 fileSize = QFileInfo(body->file).size();
    for (const CacheEntryBody::Piece &piece : body->pieces)
        fuzz::require(piece.offset >= 0 && piece.length > 0 && piece.offset + piece.length <= fileSize,
                      "every piece of the body lies inside its file", body->file);
    const QString name = CacheBodyName(*body);
    fuzz::require(!name.contains(QLatin1Char('/')) && name != QLatin1String("..") && name != QLatin1String("."),
                  "the name is one file name", name);
    if (WriteCacheBody(*body, copy))
        fuzz::require(!CacheBodyIsEncoded(*body) || QFileInfo(copy).size() <= kMaxDecodedCacheBodyBytes,
                      "a decoded document stays within the bound");
    else
        fuzz::require(!QFileInfo::exists(copy), "a body that cannot be decoded leaves no file", copy);
    return 0;
}
