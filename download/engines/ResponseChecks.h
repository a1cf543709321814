// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What both engines check in a server's answer before any of it may end up
// under a document's name, and the limits that keep a hostile server from
// making the program hold more than a bounded amount in memory.
//
// Limits:
// - The header block. Qt 6.4 reads a header block of any size into memory
//   before the reply reports anything. It then drops the whole block (the
//   reply has a status and no fields, as for a line without a colon) when it
//   holds more than 100 fields or a field over about 100 KB; such an answer
//   is one whose body end nobody vouched for (see JudgeBodyEnd). A block Qt
//   keeps may hold at most kMaxHeaderBytes of names and values, or the row
//   fails. Qt parses header bytes at a few hundred kilobytes a second, so the
//   time a response is given for its headers bounds what a server can make
//   it hold before the row ends: 30 s in method 1 (the single connection's
//   header wait), 300 s in method 2 (the slot's watchdog, for which nothing
//   has arrived until the header block is whole).
// - An encoded body (Content-Encoding other than identity) is refused: the
//   requests ask for none, so Qt leaves such a body as it came, and its
//   bytes are not the document.
// - Redirects: see EngineRequest (kMaxEngineRedirects).
// The body itself goes to disk as it comes; what Qt holds of it meanwhile
// is bounded as EngineRequest describes (kEngineKeepUpBuffer).
#include "download/core/TransferReason.h"

#include <QString>
#include <QtGlobal>

class QNetworkReply;
class TransferFile;

inline constexpr qint64 kMaxHeaderBytes = 64 * 1024;

// The final response's status is 2xx.
bool SuccessStatus(const QNetworkReply &reply);

// None when the response's headers may be used; otherwise why not: the
// header block is over a limit, the body is encoded, or it is a part of the
// document that was not asked for (a 206 answer, or a Content-Range that
// does not span the whole document, is never the document; an answer to a
// request for the rest is judged by ResumeDecision instead).
TransferReason RefusedResponse(const QNetworkReply &reply, bool askedForRest = false);
// A Content-Range value ("bytes 0-999/1000"): false when it is not one with
// all three numbers.
bool ParseContentRange(const QByteArray &contentRange, qint64 &first, qint64 &last, qint64 &length);
// Whether a Content-Range value spans the whole document.
bool RangeCoversWhole(const QByteArray &contentRange);

// How the end of a finished reply's body is known.
enum class BodyEnd {
    Cut,       // the connection failed first, or fewer bytes came than announced
    Announced, // as many bytes came as the Content-Length named
    Chunked,   // the chunked framing ended without an error
    AtClose,   // no length and no framing: the body ended when the connection did,
               // which Qt 6.4 reports the same way for a reset or an early close
};
BodyEnd JudgeBodyEnd(const QNetworkReply &reply, qint64 received);
// A file already at the target is replaced only by a body whose end the
// server vouched for (a length or chunked framing): one that ended with the
// connection may have been cut by a reset (such a row fails with
// ReasonKind::EndUnknown).

// What a body's own bytes say about its end, for the types whose structure
// shows it: a PDF's end marker ("%%EOF" within the last 1024 bytes), a ZIP
// archive's end-of-central-directory record (also DOCX and the other
// ZIP-based documents), a PNG image's IEND chunk, a JPEG image's end-of-image
// marker, and an OLE compound document's (DOC, XLS) sectors in use against
// the file's length.
enum class BodyStructure {
    Whole,     // the type's end is there
    Cut,       // the type's end is missing: the body was cut
    Unchecked, // a type whose end its bytes do not show
    Page,      // a web page (no document)
};
BodyStructure JudgeStructure(const QString &path);

// The judgement of a finished body whose transfer did not break off
// (`end` is not BodyEnd::Cut):
// - a PDF without its end marker is short, whatever the transfer said;
// - a body that ended with the connection is short when its structure is
//   cut, and its end is unconfirmed when its type has no such check (a web
//   page is neither: it is never the document);
// - anything else is whole.
enum class BodyCheck { Whole, Short, Unconfirmed };
BodyCheck CheckFinishedBody(const QString &path, BodyEnd end);

// What a finished body becomes, the same for both download methods. Asked
// once the reply has ended and every byte of it is in the temporary file.
enum class BodyVerdict {
    Commit,   // the document: it takes the save name
    KeepPage, // the web page an error status shows: kept as the row's file, only on a new name
    Refuse,   // not kept (an existing file stays as it is); the reason says why
    Short,    // the body ended short (by its length, the connection or its own structure)
};
struct BodyJudgement {
    BodyVerdict verdict = BodyVerdict::Refuse;
    // Refuse and Short: why; KeepPage: the HTTP status of the page.
    TransferReason reason;
    // Commit: the end was not confirmed (see TransferResult::endUnconfirmed).
    bool endUnconfirmed = false;
    // Refuse: a web page came where the file held a document, which stays
    // (the end is TransferOutcome::PageKeptOut).
    bool pageKeptOut = false;
};
// In this order: a refused redirect is refused; a body cut short (see
// JudgeBodyEnd and CheckFinishedBody) is short; an error status is kept only
// as the page it shows on a new name; a body that would replace an existing
// file is refused when it is a page over a document (pageKeptOut) or when
// its end is not known; anything else is
// committed. unconfirmedTarget: the length of the existing file when it is
// this address's own copy whose end was not confirmed (see UnconfirmedEnds),
// else -1; a body whose end is not known either may replace it when it is
// not shorter.
BodyJudgement JudgeFinishedBody(const QNetworkReply &reply, const TransferFile &file, qint64 unconfirmedTarget = -1);
