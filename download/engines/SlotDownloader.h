// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The engine of one download slot of method 2 (see DownloadEngine): fetches
// one document from one address into one file without blocking, and reports
// progress and its end. The scheduler owns up to six of these (slot
// k = 1..6), one per started row. start() begins the fetch and cancel()
// abandons it; progress() reports the bytes received against the announced
// total, and ended() reports once how the transfer ended (TransferResult).
//
// The body is streamed to a temporary file beside the save file and moved
// onto the save file only when it is whole (see settle() and
// JudgeFinishedBody), so no cut body ever stands under a document's name and
// an existing file in overwrite mode never holds a half-written copy. When
// the normal transfer delivers nothing, or a body without a length whose end
// neither chunked framing nor its own structure vouches for, one more plain
// request is made (the whole-body fallback).
#include "download/engines/DownloadEngine.h"
#include "download/engines/ResumeDecision.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class TransferFile;

// The slots of method 2 over `network` (whose cookies they share), each
// through the proxy it is made for; the factory keeps the proxied manager.
DownloadEngineFactory SlotEngineFactory(QNetworkAccessManager &network);

class SlotDownloader final : public DownloadEngine {
    Q_OBJECT
public:
    explicit SlotDownloader(QNetworkAccessManager &network, QObject *parent = nullptr);
    // Deleting the slot: watchdog off, transfer and fallback fetch abandoned,
    // temporary file removed; the save file keeps what it held before.
    ~SlotDownloader() override;

    // Plans the save path (TransferRequest::planSave, asked at once), starts
    // the transfer of the request's address into it and returns at once; the
    // referrer is not sent. An announced total above the request's maximum
    // size ends TooBig once the first bytes have been shown; a body without
    // one, once it grows past the maximum.
    void start(const TransferRequest &request) override;
    void cancel() override;
    void abandon() override;
    bool isExecuting() const override;

    // The 1000 ms watchdog tick: 300 s (or the request's time limit)
    // without a change of the received count ends the slot with a time-out
    // ("超时"), said as "no answer within" before the headers and "nothing
    // arrived for" after them. Public so tests can drive it.
    void watchdogTick();

    QString saveFile() const override;
    // The cleaned address ("&amp;" -> "&" in any letter case, spaces trimmed).
    QString address() const override;

private:
    // Where the transfer is; set only through setState.
    enum class State { Idle, Fetching, Fallback, Ended };
    void setState(State state);

    void sendRequest();
    void takeAnswer(QNetworkReply *reply);
    void onReadyRead();
    void onFinished();
    bool needsFallback(const QNetworkReply &reply) const;
    void startFallback();
    void onFallbackReadyRead();
    void onFallbackFinished();
    void settle(QPointer<QNetworkReply> &finished, qint64 minimumBytes);
    void watchHeaders(QNetworkReply *reply);
    // total: the announced total, 0 when none was named.
    bool stoppedOversize(qint64 total = 0);
    // Ends the slot without its document, for one reason; what arrived
    // stays in the partial file when it can be continued.
    void fail(const TransferReason &reason, TransferOutcome outcome = TransferOutcome::Failed);
    // Why a step broke off: the file's error, else what `answer` (the
    // request in hand, or the one that just finished; null: none) and the
    // first request's answer said.
    TransferReason failureReason(const QNetworkReply *answer) const;
    void dropReply(QPointer<QNetworkReply> &reply);
    // The one report of the end.
    void report(TransferOutcome outcome, qint64 bytes, qint64 total, const TransferReason &reason);

    QNetworkAccessManager &m_network;
    State m_state = State::Idle;
    QString m_saveFile;
    QString m_address;
    QString m_userAgent; // empty: the network library's own
    QPointer<QNetworkReply> m_reply;
    QPointer<QNetworkReply> m_fallback;
    std::unique_ptr<TransferFile> m_file;
    ResumeDecision m_resume; // what the request asks to continue, and what its answer makes of it
    double m_startTime = 0;
    qint64 m_received = 0;
    qint64 m_total = 0;
    qint64 m_seen = 0;
    MethodRules m_rules;
    QTimer m_watchdog;
    quint64 m_rowId = 0;
    // What the first request's answer said when the whole-body fallback
    // took its place: its network failure and its HTTP status (0: none).
    // A fallback that brings nothing fails for its own answer's reason, or
    // else for this one's.
    TransferReason m_firstFailure;
    int m_firstStatus = 0;
    bool m_endUnconfirmed = false; // the body kept ended with the connection, its end unchecked
    AnswerOrigin m_answer;         // the answer the body kept came from
};
