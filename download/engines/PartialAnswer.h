// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How both engines continue a row's partial body (see PartialFiles): what
// the next request may ask for, and what the final answer's body becomes
// once its headers have come. Only a 206 that is exactly the rest of the
// same document is appended to the bytes held; a whole answer starts the
// partial file over; an error page, or an answer of a page type to a request
// for the rest, goes to a file of its own and leaves the partial body for
// another try; any other part is useless, and the whole document is asked
// for again.
#include "download/core/PartialFiles.h"
#include "download/core/UnconfirmedEnds.h"
#include "download/engines/ResponseChecks.h"

#include <QString>

class QNetworkReply;
class TransferFile;

// Where a new transfer of `address` may continue from.
struct ResumePoint {
    QString partialPath; // empty: no partial file is kept for this transfer
    qint64 from = 0;     // bytes held that the request asks to continue; 0: none
    PartialRecord record;
};
// folder: the row's folder; empty keeps no partial file. unconfirmedFile:
// the row's file when it is the address's own copy whose end was not
// confirmed; with nothing else to continue, and when the answer that brought
// it said the server answers ranges and named a validator, its bytes become
// the partial file, and the rest is asked for (of a length still unknown:
// the record's total is 0).
ResumePoint FindResumePoint(const QString &folder, const QString &address, const QString &unconfirmedFile = {});

// What an answer shows that a later request for its rest needs.
UnconfirmedCopy ShownValidators(const QNetworkReply &reply);

// A redirect Qt is following; its final answer comes later.
bool FollowedHop(const QNetworkReply &reply);

// What the final answer is to the request `point` made, judged once: the
// judgement of JudgeResumeAnswer when the rest was asked for, the whole
// document otherwise.
ResumeAnswer JudgeAnswer(const QNetworkReply &reply, const ResumePoint &point);

enum class AnswerUse {
    Write, // the body may go into the file now
    // Nothing of this answer can be used (it was judged AskAgain, or the
    // partial file holds fewer bytes than the part continues): ask for the
    // whole document.
    AskAgain,
    FileFailed, // the file could not be prepared (TransferFile::errorNumber)
};
// Tells the file what the final answer's body is, by its judgement
// (JudgeAnswer), and keeps the answer's validators for a later continuation
// when it is the document.
AnswerUse TakeAnswer(const QNetworkReply &reply, const ResumePoint &point, ResumeAnswer judged, TransferFile &file);
