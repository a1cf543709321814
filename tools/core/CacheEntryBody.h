// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The document inside a browser cache record. The engine keeps an entry's
// response in its main file "<hash>_0":
//
//   header (24 bytes) | key | body | end record of the body (24 bytes)
//   | response info | [SHA-256 of the key, 32 bytes] | end record (24 bytes)
//
// The last end record gives the length of the response info (which holds
// the raw response headers) and says whether the key's hash precedes it; the
// body fills the space between the key and the body's end record. A body
// fetched in ranges lives instead in the "<hash>_s" file beside it: header,
// key, then ranges, each a 32-byte range header (magic, offset, length,
// checksum) followed by its bytes.
//
// The body is stored as the server sent it, so a compressed answer
// (Content-Encoding gzip, deflate or br) is decoded here. Every length read
// from a file is checked against the file's size before it is used: a
// damaged or hostile record gives no body, never a read past its end.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

struct CacheEntryBody {
    struct Piece {
        qint64 offset = 0; // in the file
        qint64 length = 0;
    };

    QString address;
    int status = 0;          // the stored answer's HTTP status, 0 when not found
    QString contentType;     // without parameters, lower case
    QString contentEncoding; // lower case, empty for none
    bool truncated = false;  // the transfer ended before the body did: the cache holds a part
    QString file;            // the file that holds the body: the main or the "_s" file
    QList<Piece> pieces;     // the body's bytes in that file, in order

    qint64 storedBytes() const;
};

// The body of the entry file, or nothing when the file is no readable entry
// or holds no body (a redirect, an answer without content, a body fetched in
// ranges with a gap).
std::optional<CacheEntryBody> ReadCacheEntryBody(const QString &entryFile);

// The most a compressed body is decoded to, as the harvester reads at most
// 32 MB of a page: what the cache holds compressed is pages, scripts and
// styles, a few hundred KB each, and a body that grows past this is taken
// for a decompression bomb (4 MB of gzip can hold a gigabyte of zeros) and
// refused, never written. A body stored as sent is copied whatever its size.
inline constexpr qint64 kMaxDecodedCacheBodyBytes = 32LL * 1024 * 1024;

// True when the body is stored compressed (a Content-Encoding other than
// "identity").
bool CacheBodyIsEncoded(const CacheEntryBody &body);

// True when the program can decode a body stored with this Content-Encoding:
// none, "identity", "gzip", "x-gzip", "deflate" and "br".
bool CanDecodeCacheBody(const QString &contentEncoding);

// True when the body is whole and its encoding one the program decodes.
bool CanCopyCacheBody(const CacheEntryBody &body);

// The body decoded, a chunk at a time; fails at once for a body that
// CanCopyCacheBody refuses.
class CacheBodyReader final {
public:
    explicit CacheBodyReader(const CacheEntryBody &body);
    ~CacheBodyReader();
    CacheBodyReader(const CacheBodyReader &) = delete;
    CacheBodyReader &operator=(const CacheBodyReader &) = delete;

    // The next decoded bytes; empty once the body is over or failed.
    QByteArray read();
    bool atEnd() const { return m_state == State::Done; }
    bool failed() const { return m_state == State::Failed || m_state == State::TooLarge; }
    // Failed because the decoded body grew past kMaxDecodedCacheBodyBytes.
    bool tooLarge() const { return m_state == State::TooLarge; }

private:
    class Decoder;
    enum class State { Reading, Done, Failed, TooLarge };
    QByteArray readStored();

    const CacheEntryBody m_body;
    QFile m_file;
    int m_piece = 0;
    qint64 m_pieceDone = 0;
    qint64 m_decoded = 0;
    State m_state = State::Reading;
    std::unique_ptr<Decoder> m_decoder;
};

// The name the body is copied under: the last segment of the address's path
// (percent-decoded, made safe by SanitizeFileName; the host for an address
// without one). As for a downloaded document the body's own bytes decide the
// type: a type recognised there replaces another extension or is added; with
// none recognised, a segment without an extension takes the Content-Type's.
// Empty when the body cannot be decoded; tooLarge, when given, then tells
// whether it grew past kMaxDecodedCacheBodyBytes.
QString CacheBodyName(const CacheEntryBody &body, bool *tooLarge = nullptr);

// Writes the decoded body to target whole or not at all. False when it cannot
// be decoded or written; the target is then as it was.
bool WriteCacheBody(const CacheEntryBody &body, const QString &target);

// The files to hand to the copy/move tool for the cache viewer's files: an
// entry file's decoded body, written below stagingFolder under
// CacheBodyName (each in a folder of its own, so that equal names stay
// apart); any other file as it is. An entry whose body cannot be read or
// decoded is left out; tooLarge, when given, receives the addresses of
// those left out because they grew past kMaxDecodedCacheBodyBytes.
QStringList StageCacheBodies(const QStringList &files, const QString &stagingFolder, QStringList *tooLarge = nullptr);

// What the cache viewer says of the documents StageCacheBodies left out as
// too large once decoded: how many, the bound, and the first few addresses.
QString CacheBodiesTooLargeText(const QStringList &addresses);
