// SPDX-License-Identifier: GPL-3.0-or-later
#include "download/engines/ResumeDecision.h"

#include "download/engines/EngineRequest.h"
#include "download/engines/ResponseChecks.h"
#include "download/engines/TransferFile.h"

#include <QFile>
#include <QNetworkReply>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Copies `file` into a new partial file; false, leaving nothing, when that
// cannot be done (a partial file is there already, say). Only a regular file
// is read: opened without blocking, so a fifo put in its place is refused.
bool copyIntoPartial(const QString &file, const QString &partialPath)
{
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    QFile from;
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)
        || !from.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    QFile to(partialPath);
    if (!to.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    QByteArray block;
    while (!(block = from.read(1024 * 1024)).isEmpty()) {
        if (to.write(block) != block.size()) {
            to.remove();
            return false;
        }
    }
    if (!to.flush() || to.size() != st.st_size) {
        to.remove();
        return false;
    }
    return true;
}

} // namespace

ResumeDecision ResumeDecision::Find(const QString &folder, const QString &address, const QString &unconfirmedFile)
{
    ResumeDecision decision;
    decision.m_partialPath = PartialPathFor(folder, address);
    decision.m_from = ResumableBytes(decision.m_partialPath, address, &decision.m_record);
    decision.m_record.address = address.trimmed();
    if (decision.m_from > 0 || decision.m_partialPath.isEmpty() || unconfirmedFile.isEmpty())
        return decision;
    const UnconfirmedCopy copy = UnconfirmedCopyOf(folder, address, unconfirmedFile);
    if (copy.length <= 0 || !copy.ranges || copy.ifRange().isEmpty()
        || !copyIntoPartial(unconfirmedFile, decision.m_partialPath))
        return decision;
    decision.m_from = copy.length;
    decision.m_record.etag = copy.etag;
    decision.m_record.lastModified = copy.lastModified;
    decision.m_record.total = 0;
    decision.m_record.held = copy.length;
    return decision;
}

bool ResumeDecision::beside(const QString &folder)
{
    const QString partialPath = PartialPathFor(folder, m_record.address);
    const bool same = partialPath == m_partialPath;
    m_partialPath = partialPath;
    return same || m_asked <= 0;
}

void ResumeDecision::fitTo(qint64 held)
{
    if (held < m_from)
        m_from = 0;
}

bool ResumeDecision::askForWhole()
{
    if (m_from <= 0)
        return false;
    m_from = 0;
    return true;
}

QNetworkReply *ResumeDecision::send(QNetworkAccessManager &network, const QUrl &url, const QString &referer,
                                    const QString &userAgent)
{
    const QByteArray ifRange = m_record.ifRange();
    m_asked = ifRange.isEmpty() ? 0 : m_from;
    return SendEngineGet(network, url, referer, userAgent, m_asked, ifRange);
}

UnconfirmedCopy ShownValidators(const QNetworkReply &reply)
{
    UnconfirmedCopy shown;
    shown.etag = reply.rawHeader("ETag");
    shown.lastModified = reply.rawHeader("Last-Modified");
    shown.ranges = reply.rawHeader("Accept-Ranges").trimmed().toLower() == "bytes";
    return shown;
}

namespace {

// The answer names a web page as its type.
bool PageType(const QNetworkReply &reply)
{
    const QByteArray type = reply.rawHeader("Content-Type").trimmed().toLower();
    return type.startsWith("text/html") || type.startsWith("application/xhtml");
}

// Whether the answer to a request for the rest from `from` (Range, and
// If-Range with the record's validator) is that rest; `total` 0 when the
// document's length is not known (the part then names it). Continue: a 206
// with the rest from `from` of a document of `total` bytes, showing the
// validator If-Range named (and no other one changed); StartOver: any other
// final answer that is no part (a whole document, or an error page);
// AskAgain: a part that is not the rest (another range, another total,
// another validator) or 416.
AnswerUse JudgeRest(const QNetworkReply &reply, qint64 from, qint64 total, const PartialRecord &record)
{
    const int status = HttpStatus(reply);
    if (status == 416)
        return AnswerUse::AskAgain;
    if (status != 206) {
        // A whole answer must not pretend to be a part.
        return reply.rawHeader("Content-Range").isEmpty() || RangeCoversWhole(reply.rawHeader("Content-Range"))
            ? AnswerUse::StartOver
            : AnswerUse::AskAgain;
    }
    qint64 first = 0;
    qint64 last = 0;
    qint64 length = 0;
    if (!ParseContentRange(reply.rawHeader("Content-Range"), first, last, length))
        return AnswerUse::AskAgain;
    // A held copy whose end was not confirmed: the part names the length.
    if (total <= 0)
        total = length;
    if (first != from || last != total - 1 || length != total)
        return AnswerUse::AskAgain;
    // A part is the rest of the same document only when it shows the
    // validator If-Range named, unchanged: a server that ignores If-Range
    // would otherwise glue the rest of a newer document to the old bytes.
    // A validator it shows beside that one must not have changed either.
    const QByteArray etag = reply.rawHeader("ETag").trimmed();
    const QByteArray lastModified = reply.rawHeader("Last-Modified").trimmed();
    const bool byEtag = record.ifRange() == record.etag;
    if (byEtag ? etag != record.etag : lastModified != record.lastModified)
        return AnswerUse::AskAgain;
    if ((!etag.isEmpty() && !record.etag.isEmpty() && etag != record.etag)
        || (!lastModified.isEmpty() && !record.lastModified.isEmpty() && lastModified != record.lastModified))
        return AnswerUse::AskAgain;
    const qint64 announced = AnnouncedLength(reply);
    if (announced >= 0 && announced != total - from)
        return AnswerUse::AskAgain;
    return AnswerUse::Continue;
}

} // namespace

bool FollowedHop(const QNetworkReply &reply)
{
    const int status = HttpStatus(reply);
    return status >= 300 && status < 400 && !reply.isFinished() && !reply.rawHeader("Location").isEmpty();
}

AnswerUse ResumeDecision::judge(const QNetworkReply &reply)
{
    m_judged = m_asked > 0 ? JudgeRest(reply, m_asked, m_record.total, m_record) : AnswerUse::StartOver;
    // An error page, or a page where the rest of a document was asked for
    // (a sign-in page after the session ran out, sent as a success), must
    // not cost the bytes held.
    if (m_judged == AnswerUse::StartOver && (!SuccessStatus(reply) || (m_asked > 0 && PageType(reply))))
        m_judged = AnswerUse::SetAside;
    return m_judged;
}

AnswerUse ResumeDecision::apply(const QNetworkReply &reply, TransferFile &file) const
{
    switch (m_judged) {
    case AnswerUse::AskAgain:
    case AnswerUse::FileFailed: return m_judged;
    case AnswerUse::Continue:
        if (!file.continueFrom(m_asked))
            return AnswerUse::AskAgain;
        file.keepForResume(m_record);
        return AnswerUse::Continue;
    case AnswerUse::SetAside: return file.setAside() ? AnswerUse::SetAside : AnswerUse::FileFailed;
    case AnswerUse::StartOver: break;
    }
    if (!file.startOver())
        return AnswerUse::FileFailed;
    PartialRecord record;
    record.address = m_record.address;
    record.etag = reply.rawHeader("ETag").trimmed();
    record.lastModified = reply.rawHeader("Last-Modified").trimmed();
    record.total = AnnouncedLength(reply);
    file.keepForResume(record);
    return AnswerUse::StartOver;
}
