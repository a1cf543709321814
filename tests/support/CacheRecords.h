// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Browser cache records built byte for byte as the engine writes them, for
// the tests of the cache viewer and of the record reader.
#include <QByteArray>
#include <QList>
#include <QtEndian>

namespace CacheRecords {

inline constexpr quint64 kEndMagic = 0xf4fa6f45970d41d8ULL;

inline QByteArray header(const QByteArray &key)
{
    QByteArray h(24, '\0');
    qToLittleEndian<quint64>(0xfcfb6d1ba7725c30ULL, h.data());
    qToLittleEndian<quint32>(5, h.data() + 8);
    qToLittleEndian<quint32>(quint32(key.size()), h.data() + 12);
    return h + key;
}

inline QByteArray endRecord(quint32 flags, quint32 streamSize)
{
    QByteArray e(24, '\0');
    qToLittleEndian<quint64>(kEndMagic, e.data());
    qToLittleEndian<quint32>(flags, e.data() + 8);
    qToLittleEndian<quint32>(streamSize, e.data() + 16);
    return e;
}

// The response info as the engine pickles it: the pickle's payload size,
// the flags (bit 12: the transfer was cut short), the request and response
// times, then the raw header block with NUL after every line and one more at
// its end.
inline QByteArray responseInfo(const QByteArray &headers, bool truncated = false)
{
    QByteArray raw = "HTTP/1.1 200 OK";
    raw += '\0';
    for (const QByteArray &line : headers.split('\n'))
        if (!line.isEmpty())
            raw += line + '\0';
    raw += '\0';
    QByteArray fields(28, '\0');
    qToLittleEndian<quint32>(3u | (truncated ? 1u << 12 : 0u), fields.data() + 4);
    qToLittleEndian<qint64>(13300000000000000LL, fields.data() + 8);
    qToLittleEndian<qint64>(13300000000000001LL, fields.data() + 16);
    qToLittleEndian<quint32>(quint32(raw.size()), fields.data() + 24);
    QByteArray info = fields + raw + QByteArray((4 - raw.size() % 4) % 4, '\0');
    qToLittleEndian<quint32>(quint32(info.size() - 4), info.data());
    return info;
}

// A main file "<hash>_0": header, key, body, the body's end record, the
// response info, the key's hash when asked for, the last end record.
inline QByteArray recordWithKey(const QByteArray &key, const QByteArray &body, const QByteArray &headers,
                                bool keyHash = false, bool truncated = false)
{
    const QByteArray info = responseInfo(headers, truncated);
    return header(key) + body + endRecord(1, 0) + info + (keyHash ? QByteArray(32, 'h') : QByteArray())
        + endRecord(keyHash ? 3 : 1, quint32(info.size()));
}

inline QByteArray record(const QByteArray &address, const QByteArray &body, const QByteArray &headers,
                         bool keyHash = false, bool truncated = false)
{
    return recordWithKey("1/0/" + address, body, headers, keyHash, truncated);
}

// A range of a "_s" file: its header, then its bytes.
inline QByteArray rangeBytes(qint64 offset, const QByteArray &data)
{
    QByteArray r(32, '\0');
    qToLittleEndian<quint64>(0xeb97bf016553676bULL, r.data());
    qToLittleEndian<qint64>(offset, r.data() + 8);
    qToLittleEndian<qint64>(data.size(), r.data() + 16);
    return r + data;
}

} // namespace CacheRecords
