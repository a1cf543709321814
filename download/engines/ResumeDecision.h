// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How one transfer resumes, decided in one place for both engines:
// - what is held: the row's partial file for the address (see PartialFiles),
//   or the address's own copy whose end was not confirmed;
// - what the request asks for: the rest from the bytes held (Range, with the
//   If-Range validator the partial file's record vouches for), or the whole
//   document;
// - what the final answer is to that request, judged once (judge()), and
//   what that makes of the answer's body and of the partial file (apply()):
//   only a 206 that is exactly the rest of the same document continues the
//   bytes held; a whole answer starts the partial file over; an error page,
//   or an answer of a page type where the rest was asked for, goes to a file
//   of its own and sets the partial file aside, as it was, for another try;
//   any other part is of no use, and the whole document is asked for, once.
//
// How a transfer lets go of the partial file when it ends is TransferFile's:
// closeKeepingPartial() after an early end (cut, stopped, timed out, a
// failed request or disk), closeRemovingPartial() when nothing collected is
// worth keeping (a body refused by JudgeFinishedBody, or over the maximum).
#include "download/core/PartialFiles.h"
#include "download/core/UnconfirmedEnds.h"

#include <QString>

class QNetworkAccessManager;
class QNetworkReply;
class QUrl;
class TransferFile;

// What becomes of an answer's body, and so of the partial file.
enum class AnswerUse {
    Continue,   // the rest from the bytes held: a 206 with the rest of the same document (the validator
                // If-Range named, unchanged); the body goes on after the bytes held
    StartOver,  // the whole document: the partial file is emptied and the body goes in from the start
    SetAside,   // an error page, or a page where the rest was asked for: the body goes to a file of its
                // own, and the partial file stays as it was for another try
    AskAgain,   // nothing of it can be used (another range, another total, another validator, 416, or the
                // file holds fewer bytes than the part continues): the whole document is asked for
    FileFailed, // the file could not be prepared (TransferFile::errorNumber)
};

class ResumeDecision final {
public:
    ResumeDecision() = default;
    // What a new transfer of `address` may continue from. folder: the row's
    // folder; empty keeps no partial file. unconfirmedFile: the row's file
    // when it is the address's own copy whose end was not confirmed; with
    // nothing else to continue, and when the answer that brought it said the
    // server answers ranges and named a validator, its bytes become the
    // partial file, and the rest is asked for (of a length still unknown:
    // the record's total is 0).
    static ResumeDecision Find(const QString &folder, const QString &address, const QString &unconfirmedFile = {});

    // The address, trimmed.
    QString address() const { return m_record.address; }
    // The partial file; empty when none is kept for this transfer.
    QString partialPath() const { return m_partialPath; }
    // The last request sent asked for the rest.
    bool askedForRest() const { return m_asked > 0; }

    // The partial file lives beside the document: `folder` is where the
    // save path is (method 1 learns it from the headers). False when the
    // rest was asked of a partial file elsewhere (the row's folder was
    // cleaned meanwhile): the answer cannot continue it.
    bool beside(const QString &folder);
    // The file the transfer opened holds `held` bytes: when that is fewer
    // than the rest would continue (another transfer holds the partial
    // file), the whole is asked for.
    void fitTo(qint64 held);
    // The whole document is asked for from now on; false when it already was.
    bool askForWhole();

    // Sends the GET for what is asked (see SendEngineGet); the caller owns
    // the reply.
    QNetworkReply *send(QNetworkAccessManager &network, const QUrl &url, const QString &referer,
                        const QString &userAgent);
    // The final answer to the request last sent, judged once: Continue,
    // StartOver, SetAside or AskAgain.
    AnswerUse judge(const QNetworkReply &reply);
    // Tells the file what the judged answer's body is, and keeps the
    // answer's validators for a later continuation when it is the document:
    // the judgement, or AskAgain when the file holds fewer bytes than the
    // part continues, or FileFailed.
    AnswerUse apply(const QNetworkReply &reply, TransferFile &file) const;

private:
    QString m_partialPath;
    qint64 m_from = 0;  // what the next request asks to continue
    qint64 m_asked = 0; // what the last request asked to continue
    PartialRecord m_record;
    AnswerUse m_judged = AnswerUse::StartOver;
};

// What an answer shows that a later request for its rest needs.
UnconfirmedCopy ShownValidators(const QNetworkReply &reply);

// A redirect Qt is following; its final answer comes later.
bool FollowedHop(const QNetworkReply &reply);
