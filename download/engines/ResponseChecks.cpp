// SPDX-License-Identifier: GPL-3.0-or-later
#include "download/engines/ResponseChecks.h"

#include "common/TextCodec.h"
#include "download/core/FileTypes.h"
#include "download/engines/DownloadEngine.h"
#include "download/engines/EngineRequest.h"
#include "download/engines/TransferFile.h"
#include "platform/OwnFiles.h"

#include <QFile>
#include <QNetworkReply>
#include <QtEndian>

#include <algorithm>

bool SuccessStatus(const QNetworkReply &reply)
{
    const int status = HttpStatus(reply);
    return status >= 200 && status < 300;
}

// Only names and values count toward kMaxHeaderBytes. Any coding but identity is refused, with at
// most 20 characters of its name kept. When the rest was asked for, a 206 is judged elsewhere.
TransferReason RefusedResponse(const QNetworkReply &reply, bool askedForRest)
{
    const QList<QNetworkReply::RawHeaderPair> &fields = reply.rawHeaderPairs();
    qint64 bytes = 0;
    for (const QNetworkReply::RawHeaderPair &field : fields)
        bytes += field.first.size() + field.second.size();
    if (bytes > kMaxHeaderBytes)
        return {ReasonKind::HeadersTooLarge, bytes};
    const QByteArray encoding = reply.rawHeader("Content-Encoding").trimmed().toLower();
    if (!encoding.isEmpty() && encoding != "identity")
        return {ReasonKind::EncodedBody, 0, 0, QString::fromLatin1(encoding.left(20))};
    if (askedForRest)
        return {};
    const QByteArray range = reply.rawHeader("Content-Range");
    // An unparsable Content-Range fails RangeCoversWhole, so any non-empty range header that is
    // not plainly the whole document is refused.
    if (HttpStatus(reply) == 206 || (!range.isEmpty() && !RangeCoversWhole(range)))
        return {ReasonKind::PartialContent};
    return {};
}

bool ParseContentRange(const QByteArray &contentRange, qint64 &first, qint64 &last, qint64 &length)
{
    // "bytes FIRST-LAST/LENGTH"; "*" for either side is no range of a known
    // document.
    const QByteArray value = contentRange.trimmed();
    if (!value.toLower().startsWith("bytes "))
        return false;
    const QByteArray range = value.mid(6).trimmed();
    const qsizetype dash = range.indexOf('-');
    const qsizetype slash = range.indexOf('/');
    if (dash <= 0 || slash <= dash)
        return false;
    bool firstOk = false;
    bool lastOk = false;
    bool lengthOk = false;
    first = range.left(dash).trimmed().toLongLong(&firstOk);
    last = range.mid(dash + 1, slash - dash - 1).trimmed().toLongLong(&lastOk);
    length = range.mid(slash + 1).trimmed().toLongLong(&lengthOk);
    return firstOk && lastOk && lengthOk && first >= 0 && first <= last && last < length;
}

bool RangeCoversWhole(const QByteArray &contentRange)
{
    qint64 first = 0;
    qint64 last = 0;
    qint64 length = 0;
    // "bytes 0-999/1000" covers the whole; "bytes 0-99/1000" does not.
    return ParseContentRange(contentRange, first, last, length) && first == 0 && last == length - 1;
}

// The checks run in order: a transport failure or a byte count that misses the announced length is
// Cut before anything else.
BodyEnd JudgeBodyEnd(const QNetworkReply &reply, qint64 received)
{
    qint64 announced = AnnouncedLength(reply);
    qint64 first = 0;
    qint64 last = 0;
    qint64 length = 0;
    // A part without a length (chunked, say) is as long as the range it names.
    if (announced < 0 && HttpStatus(reply) == 206
        && ParseContentRange(reply.rawHeader("Content-Range"), first, last, length))
        announced = last - first + 1;
    if (TransportFailed(reply) || (announced >= 0 && received != announced))
        return BodyEnd::Cut;
    if (announced >= 0)
        return BodyEnd::Announced;
    if (reply.rawHeader("Transfer-Encoding").toLower().contains("chunked"))
        return BodyEnd::Chunked;
    return BodyEnd::AtClose;
}

namespace {

constexpr qint64 kPdfTail = 1024;
constexpr qint64 kImageTail = 1024;
// The end-of-central-directory record: 22 bytes and a comment of up to 65 535.
constexpr qint64 kZipEndRecord = 22;
// 22 + 65535 = 65557 bytes, enough to reach a record with the longest comment.
constexpr qint64 kZipTail = kZipEndRecord + 0xFFFF;

QByteArray tailOf(QFile &file, qint64 bytes)
{
    // For a file shorter than `bytes`, the seek goes to 0 and the whole file is returned.
    if (!file.seek(qMax<qint64>(0, file.size() - bytes)))
        return {};
    return file.read(bytes);
}

// The last end-of-central-directory record holds together: a whole record,
// with its central directory before it.
bool zipEndPresent(QFile &file)
{
    const QByteArray tail = tailOf(file, kZipTail);
    const qint64 at = tail.lastIndexOf(QByteArray("PK\x05\x06", 4));
    // The last signature is taken, and all 22 bytes of its record must lie within the tail.
    if (at < 0 || at + kZipEndRecord > tail.size())
        return false;
    const auto *record = reinterpret_cast<const uchar *>(tail.constData() + at);
    // Offsets 12 and 16 of the record hold the central directory's size and its start.
    const quint32 directorySize = qFromLittleEndian<quint32>(record + 12);
    const quint32 directoryOffset = qFromLittleEndian<quint32>(record + 16);
    if (directorySize == 0xFFFFFFFF || directoryOffset == 0xFFFFFFFF)
        return true; // ZIP64: the sizes stand in another record
    // Turns the index in the tail into a file position. With a 100000-byte file, a 65557-byte tail
    // and a signature at 65000, the record starts at 99443, and the directory must end at or
    // before it.
    const qint64 recordOffset = file.size() - tail.size() + at;
    return qint64(directoryOffset) + qint64(directorySize) <= recordOffset;
}

// An OLE compound document: every sector its allocation table marks as in
// use (the table's own sectors, the directory, the streams) must lie within
// the file. The table's sectors are the ones the header lists (up to 109,
// the documents a reader sends).
bool compoundSectorsPresent(QFile &file)
{
    constexpr quint32 kFreeSector = 0xFFFFFFFF;
    constexpr int kHeaderTableEntries = 109;
    if (!file.seek(0))
        return false;
    const QByteArray header = file.read(512);
    if (header.size() < 512)
        return false;
    const auto *h = reinterpret_cast<const uchar *>(header.constData());
    const quint16 shift = qFromLittleEndian<quint16>(h + 0x1E);
    // A shift of 9 means 512-byte sectors and 12 means 4096-byte sectors; any other value is not
    // accepted.
    if (shift != 9 && shift != 12)
        return false;
    const qint64 sectorSize = qint64(1) << shift;
    // Sector n starts at (n + 1) * sectorSize: the header takes sector -1.
    const auto sectorInFile = [&](quint32 sector) { return (qint64(sector) + 1) * sectorSize < file.size(); };
    const quint32 tableSectors = qFromLittleEndian<quint32>(h + 0x2C);
    const quint32 directory = qFromLittleEndian<quint32>(h + 0x30);
    if (tableSectors == 0 || !sectorInFile(directory))
        return false;
    // The table may claim more sectors than the header lists; only the first 109 are followed.
    const int listed = int(qMin<quint32>(tableSectors, kHeaderTableEntries));
    for (int i = 0; i < listed; ++i) {
        const quint32 sector = qFromLittleEndian<quint32>(h + 0x4C + 4 * i);
        if (!sectorInFile(sector) || !file.seek((qint64(sector) + 1) * sectorSize))
            return false;
        const QByteArray table = file.read(sectorSize);
        if (table.size() < sectorSize)
            return false;
        const auto *entries = reinterpret_cast<const uchar *>(table.constData());
        const qint64 perSector = sectorSize / 4;
        // Scanning back finds the table's last entry in use. Its sector number is i * perSector +
        // e. With 512-byte sectors, perSector is 128, so entry 5 of table sector 1 is sector 133,
        // which must start, at 134 * 512 = 68608, before the file ends.
        for (qint64 e = perSector - 1; e >= 0; --e) {
            if (qFromLittleEndian<quint32>(entries + 4 * e) == kFreeSector)
                continue;
            if (!sectorInFile(quint32(i * perSector + e)))
                return false;
            break;
        }
    }
    return true;
}

} // namespace

namespace {

BodyStructure judgeStructure(const QString &path, bool &pdf)
{
    pdf = false;
    QFile file;
    if (!OpenRegularForReading(file, path))
        return BodyStructure::Unchecked;
    const QByteArray head = file.read(8);
    const auto whole = [](bool present) { return present ? BodyStructure::Whole : BodyStructure::Cut; };
    pdf = head.startsWith("%PDF-");
    if (pdf)
        return whole(tailOf(file, kPdfTail).contains("%%EOF"));
    if (head.startsWith(QByteArray("PK\x03\x04", 4)))
        return whole(zipEndPresent(file));
    if (head == QByteArray("\x89PNG\r\n\x1A\n", 8))
        return whole(tailOf(file, kImageTail).contains(QByteArray("IEND\xAE\x42\x60\x82", 8)));
    if (head.startsWith(QByteArray("\xFF\xD8\xFF", 3)))
        return whole(tailOf(file, kImageTail).contains(QByteArray("\xFF\xD9", 2)));
    if (head == QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))
        return whole(compoundSectorsPresent(file));
    // The file is closed before the path is handed on. Content that matches none of the signatures
    // above is a Page only when 打开文件判断文件类型 names htm or xml.
    file.close();
    const QString type = 打开文件判断文件类型(path);
    if (type == QLatin1String("htm") || type == QLatin1String("xml"))
        return BodyStructure::Page;
    return BodyStructure::Unchecked;
}

} // namespace

BodyStructure JudgeStructure(const QString &path)
{
    bool pdf = false;
    return judgeStructure(path, pdf);
}

BodyCheck CheckFinishedBody(const QString &path, BodyEnd end)
{
    bool pdf = false;
    const BodyStructure structure = judgeStructure(path, pdf);
    // A PDF without %%EOF near its end is Short even when its announced length was met. Other
    // formats are checked for structure only when the body ended at close.
    if (pdf && structure == BodyStructure::Cut)
        return BodyCheck::Short;
    if (end != BodyEnd::AtClose)
        return BodyCheck::Whole;
    switch (structure) {
    case BodyStructure::Cut: return BodyCheck::Short;
    // When the end came at close and the structure could not be checked, the body is Unconfirmed,
    // not Whole.
    case BodyStructure::Unchecked: return BodyCheck::Unconfirmed;
    case BodyStructure::Whole:
    case BodyStructure::Page: break;
    }
    return BodyCheck::Whole;
}

BodyJudgement JudgeFinishedBody(const QNetworkReply &reply, const TransferFile &file, qint64 unconfirmedTarget)
{
    // The checks run in order: a refused redirect, a short body, a failed status, the protection
    // of an existing file, and then a commit.
    if (RedirectRefused(reply))
        return {BodyVerdict::Refuse, {ReasonKind::RedirectRefused}};
    // A continued body is judged whole: its answer's length counts the rest,
    // the structure the whole file.
    const qint64 received = file.size();
    const qint64 announcedRest = AnnouncedLength(reply);
    const qint64 announced = announcedRest >= 0 ? announcedRest + file.resumedFrom() : -1;
    // Resumed from 4000 with an answer length of 6000 and a file of 9000 bytes: the rest is 5000,
    // not 6000, so the body is Cut. Counted is 9000 < 10000, so the reason carries both numbers.
    // An unknown length gives 0 and 0.
    const BodyEnd end = JudgeBodyEnd(reply, received - file.resumedFrom());
    const BodyCheck check = end == BodyEnd::Cut ? BodyCheck::Short : CheckFinishedBody(file.temporaryPath(), end);
    if (check == BodyCheck::Short) {
        const bool counted = announced > received;
        return {BodyVerdict::Short, {ReasonKind::BodyShort, counted ? received : 0, counted ? announced : 0}};
    }
    if (!SuccessStatus(reply)) {
        const TransferReason status = HttpStatusReason(HttpStatus(reply));
        // A failed status keeps the body as a page only when nothing stood at the target and the
        // body is a page.
        if (file.targetExisted() || !file.holdsPage())
            return {BodyVerdict::Refuse, status};
        return {BodyVerdict::KeepPage, status};
    }
    if (file.targetExisted()) {
        if (file.pageWouldReplaceDocument())
            return {BodyVerdict::Refuse, {ReasonKind::PageInsteadOfDocument}, false, true};
        // Over an existing file, a body that ended at close replaces it only when a known target
        // length exists and is reached.
        if (end == BodyEnd::AtClose && (unconfirmedTarget < 0 || received < unconfirmedTarget))
            return {BodyVerdict::Refuse, {ReasonKind::EndUnknown}};
    }
    // The third field marks a commit whose end could not be confirmed.
    return {BodyVerdict::Commit, {}, check == BodyCheck::Unconfirmed};
}
