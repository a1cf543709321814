// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/core/CacheEntryBody.h"

#include "common/Paths.h"
#include "common/TextCodec.h"
#include "download/core/FileTypes.h"
#include "download/core/SaveNames.h"
#include "tools/core/BrowserCacheFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>
#include <QtEndian>

#include <brotli/decode.h>
#include <zlib.h>

#include <algorithm>

namespace {
constexpr quint64 kEndMagic = 0xf4fa6f45970d41d8ULL;
constexpr quint64 kRangeMagic = 0xeb97bf016553676bULL;
constexpr qint64 kHeaderBytes = kCacheEntryHeaderBytes;
constexpr qint64 kEndRecordBytes = 24;
constexpr qint64 kKeyHashBytes = 32;
constexpr qint64 kRangeHeaderBytes = 32;
constexpr quint32 kHasKeyHash = 1u << 1;
constexpr qint64 kMaxInfoBytes = 1024 * 1024; // the response info: headers and a few fields
constexpr int kMaxRanges = 1 << 16;
constexpr quint32 kTruncatedFlag = 1u << 12; // the transfer ended before the body did
constexpr qint64 kChunkBytes = 256 * 1024;

// A regular file, not a link (which may lead anywhere) and not a pipe or
// device (which a read would wait on).
bool isPlainFile(const QString &path)
{
    return !IsSymbolicLink(path) && QFileInfo(path).isFile();
}

QByteArray readAt(QFile &file, qint64 offset, qint64 length)
{
    if (offset < 0 || length < 0 || offset > file.size() - length || !file.seek(offset))
        return QByteArray();
    const QByteArray bytes = file.read(length);
    return bytes.size() == length ? bytes : QByteArray();
}

// The status and the headers the engine keeps in the response info: the raw
// header block "HTTP/1.1 200 OK\0Name: value\0...\0\0".
void readHeaders(const QByteArray &info, CacheEntryBody &body)
{
    // The pickled info starts with its size, then the flags.
    if (info.size() >= 8)
        body.truncated = (qFromLittleEndian<quint32>(info.constData() + 4) & kTruncatedFlag) != 0;
    const qsizetype start = info.indexOf("HTTP/");
    if (start < 0)
        return;
    qsizetype end = info.indexOf(QByteArray("\0\0", 2), start);
    if (end < 0)
        end = info.size();
    const QList<QByteArray> lines = info.mid(start, end - start).split('\0');
    const QList<QByteArray> status = lines.first().split(' ');
    if (status.size() >= 2)
        body.status = status.at(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines.at(i).indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = lines.at(i).left(colon).trimmed().toLower();
        const QString value = QString::fromLatin1(lines.at(i).mid(colon + 1)).trimmed().toLower();
        if (name == "content-type")
            body.contentType = value.section(QLatin1Char(';'), 0, 0).trimmed();
        else if (name == "content-encoding")
            body.contentEncoding = value;
    }
}

// The ranges of a "_s" file joined into one body from offset 0 on, or
// nothing when they leave a gap or overlap.
std::optional<QList<CacheEntryBody::Piece>> sparsePieces(const QString &sparseFile)
{
    QFile file(sparseFile);
    if (!isPlainFile(sparseFile))
        return std::nullopt;
    const std::optional<quint32> keyLength = OpenCacheEntry(file);
    if (!keyLength)
        return std::nullopt;
    struct Range {
        qint64 bodyOffset;
        CacheEntryBody::Piece piece;
    };
    QList<Range> ranges;
    qint64 at = kHeaderBytes + *keyLength;
    const qint64 size = file.size();
    while (at < size) {
        const QByteArray header = readAt(file, at, kRangeHeaderBytes);
        if (header.isEmpty() || qFromLittleEndian<quint64>(header.constData()) != kRangeMagic
            || ranges.size() >= kMaxRanges)
            return std::nullopt;
        const qint64 offset = qFromLittleEndian<qint64>(header.constData() + 8);
        const qint64 length = qFromLittleEndian<qint64>(header.constData() + 16);
        const qint64 data = at + kRangeHeaderBytes;
        if (offset < 0 || length <= 0 || length > size - data)
            return std::nullopt;
        ranges.append(Range{offset, {data, length}});
        at = data + length;
    }
    std::sort(ranges.begin(), ranges.end(), [](const Range &a, const Range &b) { return a.bodyOffset < b.bodyOffset; });
    QList<CacheEntryBody::Piece> pieces;
    qint64 next = 0;
    for (const Range &range : std::as_const(ranges)) {
        if (range.bodyOffset != next)
            return std::nullopt;
        pieces.append(range.piece);
        next += range.piece.length;
    }
    if (pieces.isEmpty())
        return std::nullopt;
    return pieces;
}

// Controls and invisible format characters out of a name taken from an
// address: a right-to-left override would make "report\u202Efdp.exe" show as
// "reportexe.pdf", and the others show nothing or break lines.
QString withoutControls(const QString &name)
{
    const QList<uint> codePoints = name.toUcs4();
    QString out;
    out.reserve(name.size());
    for (const uint u : codePoints) {
        const QChar::Category category = QChar::category(char32_t(u));
        if (category != QChar::Other_Control && category != QChar::Other_Format)
            out += QString::fromUcs4(reinterpret_cast<const char32_t *>(&u), 1);
    }
    return out;
}

QString lastSegment(const QString &address)
{
    const QUrl url(address);
    QString path = url.path(QUrl::FullyDecoded);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    QString segment = withoutControls(NameFromUrl(path, false));
    if (SanitizeFileName(segment).isEmpty())
        segment = url.host();
    return SanitizeFileName(segment);
}
} // namespace

qint64 CacheEntryBody::storedBytes() const
{
    qint64 total = 0;
    for (const Piece &piece : pieces)
        total += piece.length;
    return total;
}

std::optional<CacheEntryBody> ReadCacheEntryBody(const QString &entryFile)
{
    if (!IsCacheEntryFile(entryFile.section(QLatin1Char('/'), -1)) || !isPlainFile(entryFile))
        return std::nullopt;
    QFile file(entryFile);
    const std::optional<quint32> keyLength = OpenCacheEntry(file);
    if (!keyLength)
        return std::nullopt;
    const qint64 size = file.size();
    const qint64 bodyStart = kHeaderBytes + *keyLength;
    const QByteArray end = readAt(file, size - kEndRecordBytes, kEndRecordBytes);
    if (end.isEmpty() || qFromLittleEndian<quint64>(end.constData()) != kEndMagic)
        return std::nullopt;
    const quint32 flags = qFromLittleEndian<quint32>(end.constData() + 8);
    const qint64 infoLength = qFromLittleEndian<quint32>(end.constData() + 16);
    const qint64 infoEnd = size - kEndRecordBytes - ((flags & kHasKeyHash) ? kKeyHashBytes : 0);
    const qint64 bodyEndRecord = infoEnd - infoLength - kEndRecordBytes;
    if (infoLength > kMaxInfoBytes || bodyEndRecord < bodyStart)
        return std::nullopt;
    const QByteArray bodyEnd = readAt(file, bodyEndRecord, kEndRecordBytes);
    if (bodyEnd.isEmpty() || qFromLittleEndian<quint64>(bodyEnd.constData()) != kEndMagic)
        return std::nullopt;
    const QByteArray key = readAt(file, kHeaderBytes, *keyLength);
    if (key.isEmpty())
        return std::nullopt;

    CacheEntryBody body;
    body.address = AddressFromCacheKey(QString::fromUtf8(key));
    readHeaders(readAt(file, bodyEndRecord + kEndRecordBytes, infoLength), body);
    body.file = entryFile;
    if (bodyEndRecord > bodyStart) {
        body.pieces = {{bodyStart, bodyEndRecord - bodyStart}};
    } else {
        const QString sparse = entryFile.left(entryFile.size() - 1) + QLatin1Char('s');
        const std::optional<QList<CacheEntryBody::Piece>> pieces = sparsePieces(sparse);
        if (!pieces)
            return std::nullopt;
        body.file = sparse;
        body.pieces = *pieces;
    }
    return body;
}

bool CanDecodeCacheBody(const QString &contentEncoding)
{
    static const QStringList known = {QString(),
                                      QStringLiteral("identity"),
                                      QStringLiteral("gzip"),
                                      QStringLiteral("x-gzip"),
                                      QStringLiteral("deflate"),
                                      QStringLiteral("br")};
    return known.contains(contentEncoding);
}

// Turns stored bytes into the body: zlib for gzip and deflate, the brotli
// decoder for br, nothing for an uncompressed body. The stored bytes given
// are kept and decoded a bounded piece at a time, so a small compressed
// chunk that grows large never sits in memory whole.
class CacheBodyReader::Decoder {
public:
    explicit Decoder(const QString &encoding)
    {
        if (encoding == QLatin1String("br")) {
            m_kind = Kind::Brotli;
            m_brotli = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
            m_ok = m_brotli != nullptr;
        } else if (encoding == QLatin1String("gzip") || encoding == QLatin1String("x-gzip")
                   || encoding == QLatin1String("deflate")) {
            m_kind = Kind::Zlib;
            m_deflate = encoding == QLatin1String("deflate");
        }
    }
    ~Decoder()
    {
        if (m_zlibStarted)
            inflateEnd(&m_zlib);
        if (m_brotli)
            BrotliDecoderDestroyInstance(m_brotli);
    }
    Decoder(const Decoder &) = delete;
    Decoder &operator=(const Decoder &) = delete;

    // True while the bytes given last may still give output.
    bool hasMore() const { return m_ok && (m_used < m_input.size() || m_pendingOutput) && !m_finished; }
    void give(const QByteArray &stored)
    {
        m_input = stored;
        m_used = 0;
    }
    // Appends at most about limit decoded bytes; false on damaged input.
    bool decode(QByteArray &out, qsizetype limit)
    {
        if (!m_ok)
            return false;
        switch (m_kind) {
        case Kind::None:
            out += m_input.mid(m_used);
            m_used = m_input.size();
            return true;
        case Kind::Zlib: return m_ok = decodeZlib(out, limit);
        case Kind::Brotli: return m_ok = decodeBrotli(out, limit);
        }
        return false;
    }
    // True when the stored bytes held a complete compressed stream.
    bool complete() const { return m_kind == Kind::None || m_finished; }

private:
    enum class Kind { None, Zlib, Brotli };
    static constexpr qsizetype kOutBytes = 64 * 1024;

    bool decodeZlib(QByteArray &out, qsizetype limit)
    {
        if (!m_zlibStarted) {
            // "deflate" is a zlib stream, but some servers send it raw;
            // gzip's own header is found by zlib itself.
            const auto *b = reinterpret_cast<const unsigned char *>(m_input.constData() + m_used);
            const qsizetype n = m_input.size() - m_used;
            const bool zlibHeader = n >= 2 && (b[0] & 0x0f) == 8 && ((b[0] << 8) | b[1]) % 31 == 0;
            const int windowBits = !m_deflate ? 15 + 16 : zlibHeader ? 15 : -15;
            m_zlib = {};
            if (inflateInit2(&m_zlib, windowBits) != Z_OK)
                return false;
            m_zlibStarted = true;
        }
        unsigned char buffer[kOutBytes];
        // Bytes after the end of the compressed stream are not part of the body.
        while (!m_finished && out.size() < limit && (m_used < m_input.size() || m_pendingOutput)) {
            m_zlib.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(m_input.constData() + m_used));
            m_zlib.avail_in = uInt(m_input.size() - m_used);
            m_zlib.next_out = buffer;
            m_zlib.avail_out = sizeof buffer;
            const int result = inflate(&m_zlib, Z_NO_FLUSH);
            m_used = m_input.size() - qsizetype(m_zlib.avail_in);
            if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
                return false;
            const qsizetype produced = qsizetype(sizeof buffer - m_zlib.avail_out);
            out.append(reinterpret_cast<const char *>(buffer), produced);
            m_finished = result == Z_STREAM_END;
            // A full buffer may leave output inside zlib; none produced means
            // the input is used up.
            m_pendingOutput = !m_finished && m_zlib.avail_out == 0;
            if (produced == 0 && m_zlib.avail_in != 0 && !m_finished)
                return false; // no progress with input left
        }
        return true;
    }

    bool decodeBrotli(QByteArray &out, qsizetype limit)
    {
        uint8_t buffer[kOutBytes];
        while (!m_finished && out.size() < limit && (m_used < m_input.size() || m_pendingOutput)) {
            size_t availableIn = size_t(m_input.size() - m_used);
            const auto *nextIn = reinterpret_cast<const uint8_t *>(m_input.constData() + m_used);
            size_t availableOut = sizeof buffer;
            uint8_t *nextOut = buffer;
            const BrotliDecoderResult result =
                BrotliDecoderDecompressStream(m_brotli, &availableIn, &nextIn, &availableOut, &nextOut, nullptr);
            m_used = m_input.size() - qsizetype(availableIn);
            out.append(reinterpret_cast<const char *>(buffer), qsizetype(sizeof buffer - availableOut));
            m_pendingOutput = result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
            if (result == BROTLI_DECODER_RESULT_SUCCESS)
                m_finished = true;
            else if (result == BROTLI_DECODER_RESULT_ERROR)
                return false;
        }
        return true;
    }

    Kind m_kind = Kind::None;
    bool m_ok = true;
    bool m_deflate = false;
    bool m_finished = false;
    bool m_pendingOutput = false;
    bool m_zlibStarted = false;
    QByteArray m_input;
    qsizetype m_used = 0;
    z_stream m_zlib{};
    BrotliDecoderState *m_brotli = nullptr;
};

bool CacheBodyIsEncoded(const CacheEntryBody &body)
{
    return !body.contentEncoding.isEmpty() && body.contentEncoding != QLatin1String("identity");
}

bool CanCopyCacheBody(const CacheEntryBody &body)
{
    return !body.truncated && CanDecodeCacheBody(body.contentEncoding);
}

CacheBodyReader::CacheBodyReader(const CacheEntryBody &body)
    : m_body(body)
    , m_file(body.file)
{
    if (!CanCopyCacheBody(body) || !m_file.open(QIODevice::ReadOnly))
        m_state = State::Failed;
    else
        m_decoder = std::make_unique<Decoder>(body.contentEncoding);
}

CacheBodyReader::~CacheBodyReader() = default;

QByteArray CacheBodyReader::readStored()
{
    while (m_piece < m_body.pieces.size()) {
        const CacheEntryBody::Piece &piece = m_body.pieces.at(m_piece);
        if (m_pieceDone >= piece.length) {
            ++m_piece;
            m_pieceDone = 0;
            continue;
        }
        const qint64 length = std::min(kChunkBytes, piece.length - m_pieceDone);
        const QByteArray bytes = readAt(m_file, piece.offset + m_pieceDone, length);
        if (bytes.isEmpty()) {
            m_state = State::Failed;
            return QByteArray();
        }
        m_pieceDone += length;
        return bytes;
    }
    return QByteArray();
}

QByteArray CacheBodyReader::read()
{
    QByteArray out;
    while (m_state == State::Reading && out.isEmpty()) {
        if (!m_decoder->hasMore()) {
            const QByteArray stored = readStored();
            if (m_state == State::Failed)
                break;
            if (stored.isEmpty()) {
                m_state = m_decoder->complete() ? State::Done : State::Failed; // a compressed body cut short
                break;
            }
            m_decoder->give(stored);
        }
        if (!m_decoder->decode(out, kChunkBytes))
            m_state = State::Failed;
    }
    m_decoded += out.size();
    if (m_state != State::Failed && m_decoded > kMaxDecodedCacheBodyBytes && CacheBodyIsEncoded(m_body)) {
        m_state = State::TooLarge;
        return QByteArray();
    }
    if (m_state == State::Failed)
        return QByteArray();
    return out;
}

namespace {
// What the file-type recognition looks at: the decoded body's first bytes,
// its last bytes and its length. An uncompressed body is read at its two
// ends only; a compressed one is decoded through.
bool bodyEnds(const CacheEntryBody &body, QByteArray &head, QByteArray &tail, qint64 &length, bool &tooLarge)
{
    CacheBodyReader reader(body);
    const bool plain = !CacheBodyIsEncoded(body);
    const bool tailInLastPiece = !body.pieces.isEmpty() && body.pieces.last().length >= kFileTypeTailBytes;
    length = 0;
    while (!reader.atEnd() && !reader.failed()) {
        const QByteArray chunk = reader.read();
        length += chunk.size();
        if (head.size() <= kFileTypeHeadBytes)
            head += chunk.left(kFileTypeHeadBytes + 1 - head.size());
        tail = QByteArray(tail + chunk).right(kFileTypeTailBytes);
        if (plain && tailInLastPiece && head.size() > kFileTypeHeadBytes) {
            const CacheEntryBody::Piece &last = body.pieces.last();
            QFile file(body.file);
            length = body.storedBytes();
            tail = file.open(QIODevice::ReadOnly)
                ? readAt(file, last.offset + last.length - kFileTypeTailBytes, kFileTypeTailBytes)
                : QByteArray();
            return tail.size() == kFileTypeTailBytes;
        }
    }
    tooLarge = reader.tooLarge();
    return !reader.failed();
}
} // namespace

QString CacheBodyName(const CacheEntryBody &body, bool *tooLarge)
{
    if (tooLarge)
        *tooLarge = false;
    if (!CanCopyCacheBody(body))
        return QString();
    QByteArray head, tail;
    qint64 length = 0;
    bool bomb = false;
    if (!bodyEnds(body, head, tail, length, bomb)) {
        if (tooLarge)
            *tooLarge = bomb;
        return QString();
    }
    QString name = lastSegment(body.address);
    const QString extension = GetUrlFileExt(name);
    // The body's own bytes decide, as for a downloaded document; without a
    // type there, the Content-Type gives one to a name that has none.
    QString type = FileTypeOfContent(head, tail, length);
    if (type.isEmpty() || type.compare(extension, Qt::CaseInsensitive) == 0) {
        if (!extension.isEmpty())
            return name;
        type = MimeToExtension(body.contentType);
    } else if (!extension.isEmpty()) {
        name.chop(extension.size() + 1);
    }
    if (name.isEmpty())
        name = QStringLiteral("index");
    return type.isEmpty() ? name : name + QLatin1Char('.') + type;
}

bool WriteCacheBody(const CacheEntryBody &body, const QString &target)
{
    CacheBodyReader reader(body);
    QSaveFile out(target);
    if (reader.failed() || !out.open(QIODevice::WriteOnly))
        return false;
    while (!reader.atEnd()) {
        const QByteArray chunk = reader.read();
        if (reader.failed() || out.write(chunk) != chunk.size()) {
            out.cancelWriting();
            return false;
        }
    }
    return out.commit();
}

QStringList StageCacheBodies(const QStringList &files, const QString &stagingFolder, QStringList *tooLarge)
{
    QStringList staged;
    int n = 0;
    for (const QString &file : files) {
        if (!IsCacheEntryFile(file.section(QLatin1Char('/'), -1))) {
            staged << file;
            continue;
        }
        const std::optional<CacheEntryBody> body = ReadCacheEntryBody(file);
        if (!body)
            continue;
        bool bomb = false;
        const QString name = CacheBodyName(*body, &bomb);
        if (bomb && tooLarge)
            *tooLarge << body->address;
        if (name.isEmpty())
            continue;
        const QString folder = WithTrailingSlash(stagingFolder) + QString::number(++n);
        const QString target = folder + QLatin1Char('/') + name;
        if (!QDir().mkpath(folder) || !WriteCacheBody(*body, target))
            continue;
        // The record's time, not the staging's: the copy tool compares size
        // and time to know a document it copied before.
        QFile written(target);
        if (written.open(QIODevice::ReadWrite))
            written.setFileTime(QFileInfo(file).lastModified(), QFileDevice::FileModificationTime);
        staged << target;
    }
    return staged;
}

QString CacheBodiesTooLargeText(const QStringList &addresses)
{
    constexpr int kShown = 5;
    QString text = QStringLiteral("%1个缓存文件解压后超过%2 MB（可能是压缩炸弹），没有复制：")
                       .arg(addresses.size())
                       .arg(kMaxDecodedCacheBodyBytes / (1024 * 1024));
    for (int i = 0; i < addresses.size() && i < kShown; ++i)
        text += u'\n' + QuotedExcerpt(addresses.at(i), 120);
    if (addresses.size() > kShown)
        text += QStringLiteral("\n……");
    return text;
}
