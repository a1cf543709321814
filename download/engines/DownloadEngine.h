// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the scheduler asks of an engine, the same for both download methods:
// fetch one row's document into one save file without blocking, say how far
// it got, and end once with a typed outcome (TransferResult). The engine
// never sees the list, the status panels or the sounds; the scheduler writes
// its progress into the row and its end through ApplyTransferEnd, by the
// rules of the method that fetched it.
//
// SlotDownloader (method 2) and InetDownloader (method 1) are the real ones;
// the scheduler takes its slot engines from a factory, so tests can put a
// scripted engine in their place and drive the scheduler's rules without a
// network.
#include "download/core/MethodRules.h"
#include "download/core/TransferReason.h"
#include "download/core/TransferResult.h"
#include "download/engines/ResponseHeaders.h"

#include <QMetaType>
#include <QObject>
#include <QString>

#include <functional>
#include <utility>

class QNetworkReply;

// The HTTP proxy a transfer goes through (see ProxyNetwork), as the options
// name it: "下载使用代理服务器" with its address and port.
struct EngineProxy {
    bool enabled = false;
    QString host;
    QString port;
};

// What a save plan answers: the save path, or, when it is empty, why there
// is none (none named: ReasonKind::NoSavePath).
struct PlannedSave {
    PlannedSave(QString path = QString(), TransferReason fault = TransferReason())
        : path(std::move(path))
        , fault(std::move(fault))
    {
    }
    QString path;
    TransferReason fault;
};

// One planned transfer of one row.
struct TransferRequest {
    quint64 rowId = 0;
    QString address;  // the address to fetch
    QString referrer; // the row's referrer (method 2 does not send it)
    // The row's folder, where a body that ends early is kept for the next
    // start to continue (see PartialFiles); empty: nothing is kept.
    QString folder;
    // The save path: method 2 asks once as it starts (before any headers: an
    // empty verdict), method 1 once the response headers have been read, for
    // what they name. An empty path when there is none (method 1 then ends
    // Failed without saving, for the plan's reason).
    std::function<PlannedSave(const ResponseHeaderVerdict &)> planSave;
    // The rules of the method that fetches, the maximum size among them.
    MethodRules rules;
    // Method 1's proxy, for this request; a slot of method 2 is made for
    // its proxy (DownloadEngineFactory).
    EngineProxy proxy;
    // The User-Agent to send; empty: the network library's own.
    QString userAgent;
    // The row's file when it is its own earlier copy whose end was not
    // confirmed (see UnconfirmedEnds): its rest is asked for when the server
    // answers ranges. Empty otherwise.
    QString unconfirmedFile;
    // The saved body's SHA-256 is wanted with the result (the store of
    // fetched documents records it): taken as the bytes are written.
    bool hashBody = false;
};

class DownloadEngine : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Starts the transfer and returns at once; ended() follows once.
    virtual void start(const TransferRequest &request) = 0;
    // "停止下载": the transfer is no longer wanted. The engine lets go of its
    // request and, once the caller's own step is done, ends once: Cancelled,
    // with what arrived kept in the partial file for the next start (method
    // 1 still waiting for the headers: NoAnswer). Nothing when it has ended.
    virtual void cancel() = 0;
    // Drops the transfer without a report (its row has gone, or the
    // scheduler let go of its slot); what arrived is kept as by an end.
    virtual void abandon() = 0;
    // From start() until ended().
    virtual bool isExecuting() const = 0;
    // The address as fetched.
    virtual QString address() const = 0;
    // The save path (method 1: once the headers have been read).
    virtual QString saveFile() const = 0;

signals:
    // The body starts to arrive: total announced, or 0 when none was named;
    // counted false when the engine will not count the bytes as they come.
    void receiving(quint64 rowId, qint64 total, bool counted);
    // received bytes of total (0: none named) have arrived.
    void progress(quint64 rowId, qint64 received, qint64 total);
    void ended(quint64 rowId, const TransferResult &result);
    // What the engine is doing, in words for the status bar (method 1's
    // third panel); engines that say nothing never send it.
    void statusText(const QString &text);
};

// Makes the engine of one slot, going through `proxy`; the scheduler owns
// what it answers and deletes it (deleteLater) once its work has ended.
using DownloadEngineFactory = std::function<DownloadEngine *(const EngineProxy &proxy, QObject *parent)>;

// Reasons for a failed end: from a reply that failed, from an errno value of
// a failed file operation, from an HTTP status.
TransferReason NetworkFailureReason(const QNetworkReply &reply);
TransferReason FileFailureReason(int errorNumber);
TransferReason HttpStatusReason(int status);
// Where a reply's body came from: its address after redirects, its ETag and
// Last-Modified.
AnswerOrigin AnswerOriginOf(const QNetworkReply &reply);
