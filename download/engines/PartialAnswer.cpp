// SPDX-License-Identifier: GPL-3.0-or-later
#include "download/engines/PartialAnswer.h"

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

ResumePoint FindResumePoint(const QString &folder, const QString &address, const QString &unconfirmedFile)
{
    ResumePoint point;
    point.partialPath = PartialPathFor(folder, address);
    point.from = ResumableBytes(point.partialPath, address, &point.record);
    point.record.address = address.trimmed();
    if (point.from > 0 || point.partialPath.isEmpty() || unconfirmedFile.isEmpty())
        return point;
    const UnconfirmedCopy copy = UnconfirmedCopyOf(folder, address, unconfirmedFile);
    if (copy.length <= 0 || !copy.ranges || copy.ifRange().isEmpty()
        || !copyIntoPartial(unconfirmedFile, point.partialPath))
        return point;
    point.from = copy.length;
    point.record.etag = copy.etag;
    point.record.lastModified = copy.lastModified;
    point.record.total = 0;
    point.record.held = copy.length;
    return point;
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

} // namespace

bool FollowedHop(const QNetworkReply &reply)
{
    const int status = HttpStatus(reply);
    return status >= 300 && status < 400 && !reply.isFinished() && !reply.rawHeader("Location").isEmpty();
}

ResumeAnswer JudgeAnswer(const QNetworkReply &reply, const ResumePoint &point)
{
    if (point.from <= 0)
        return ResumeAnswer::Whole;
    return JudgeResumeAnswer(reply, point.from, point.record.total, point.record);
}

AnswerUse TakeAnswer(const QNetworkReply &reply, const ResumePoint &point, ResumeAnswer judged, TransferFile &file)
{
    const int status = HttpStatus(reply);
    switch (judged) {
    case ResumeAnswer::AskAgain: return AnswerUse::AskAgain;
    case ResumeAnswer::Continues:
        if (!file.continueFrom(point.from))
            return AnswerUse::AskAgain;
        file.keepForResume(point.record);
        return AnswerUse::Write;
    case ResumeAnswer::Whole: break;
    }
    // An error page, or a page where the rest of a document was asked for
    // (a sign-in page after the session ran out, sent as a success), must
    // not cost the bytes held.
    if (status < 200 || status >= 300 || (point.from > 0 && PageType(reply)))
        return file.divert() ? AnswerUse::Write : AnswerUse::FileFailed;
    if (!file.startOver())
        return AnswerUse::FileFailed;
    PartialRecord record;
    record.address = point.record.address;
    record.etag = reply.rawHeader("ETag").trimmed();
    record.lastModified = reply.rawHeader("Last-Modified").trimmed();
    record.total = AnnouncedLength(reply);
    file.keepForResume(record);
    return AnswerUse::Write;
}
