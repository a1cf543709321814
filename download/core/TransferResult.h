// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How a transfer of either download method ended, as its engine reports it
// (DownloadEngine::ended) and ApplyTransferEnd writes it into the row.
#include "download/core/TransferReason.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>

// How a transfer ended, the same for both methods (how the row shows it is
// the method's: see MethodRules and ApplyTransferEnd).
enum class TransferOutcome : quint8 {
    // The body came to its end and took its save name: the document, or the
    // page an error status shows, kept as the row's file on a new name
    // (reason: that status); bytes of total, total 0 when none was named.
    Complete,
    // The body ended short of its end (by its length, the connection or its
    // own structure); what arrived stays in the partial file for the next
    // start, nothing under the name. bytes of total when an announced total
    // counted it short, total not above bytes otherwise.
    Short,
    TooBig,         // above the maximum size, announced or grown; nothing kept under the name
    NoAnswer,       // no usable answer came before the body (method 1 leaves the row's sizes)
    Failed,         // the transfer broke off, or the file could not be written or kept
    TimedOut,       // the answer stopped growing for too long
    Cancelled,      // the stop command ended the transfer; the partial file is gone
    CannotReplace,  // the file at the save path may not be replaced; bytes: its length
    PageKeptOut,    // a web page came while the save file held a document, which was kept
    NothingFetched, // method 1's whole-response fetch brought no usable body
};

// The answer a saved body came from: where it was finally fetched from
// (after redirects) and the validators it came with.
struct AnswerOrigin {
    QString address;
    QByteArray etag;
    QByteArray lastModified;
};

struct TransferResult {
    TransferOutcome outcome = TransferOutcome::Failed;
    qint64 bytes = 0; // what arrived (CannotReplace: the existing file's length)
    qint64 total = 0; // the announced total, 0 when none was named
    // Method 1: the end came from the whole-response fetch.
    bool wholeResponse = false;
    // Complete: the body ended with the connection (no length, no chunked
    // framing) and its type does not show its own end, so it may have been
    // cut by a reset; the row says so (RowNote::EndUnconfirmed).
    bool endUnconfirmed = false;
    // Why it did not end Complete (disk full, HTTP status 404, time-out,
    // the body ended short); none for TooBig. A Complete end names the HTTP
    // status of an error page kept as the row's file, and is otherwise none.
    TransferReason reason;
    // Complete: the answer the saved body came from.
    AnswerOrigin answer;
    // Complete: the SHA-256 of the saved file's bytes in hexadecimal,
    // computed as they were written; empty when the engine could not.
    QByteArray sha256;
};

Q_DECLARE_METATYPE(TransferResult)
