// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The single-connection engine of download method 1 (see DownloadEngine):
// fetches one row at a time, with the configured HTTP proxy and a Referer,
// reads the response headers for size, type, charset and file name
// (AnalyseResponseHeaders), asks the scheduler for the save path the headers
// call for (TransferRequest::planSave), and streams the body to disk while
// reporting its progress and its states (statusText: StateText of each
// InetState). It ends once with a typed outcome; the scheduler
// writes the row, the status panels and the sounds. The scheduler's
// Inet下载当前文件 drives it.
//
// It is an asynchronous state machine on the UI thread: waiting for headers,
// receiving, or fetching the whole response; stallTick() does the time checks.
// The old file at the save path is replaced only when the new copy is
// complete.
#include "download/engines/DownloadEngine.h"
#include "download/engines/ProxyNetwork.h"
#include "download/engines/ResumeDecision.h"

#include <QPointer>
#include <QString>
#include <QTimer>

#include <memory>

// The states the single connection reports in the third status panel; the
// numbers lead their texts.
enum class InetState {
    NoStatus = 0,
    Resolving = 1,
    Resolved = 2,
    Connecting = 3,
    Connected = 4,
    Requesting = 5,
    RequestSent = 6,
    Receiving = 7,
    ResponseReceived = 8,
    Disconnecting = 9,
    Disconnected = 10,
    Error = 11,
    Complete = 12,
};
class QNetworkAccessManager;
class QNetworkReply;
class TransferFile;
struct BodyJudgement;
struct UnconfirmedCopy;

class InetDownloader final : public DownloadEngine {
    Q_OBJECT
public:
    // network: the manager every request goes through without a named proxy
    // (see ProxyNetwork).
    explicit InetDownloader(QNetworkAccessManager &network, QObject *parent = nullptr);
    ~InetDownloader() override;

    // Inet下载文件: starts the request's row and returns at once; ended()
    // follows exactly once, also for a request it cannot take (busy).
    void start(const TransferRequest &request) override;
    bool isExecuting() const override;
    QString address() const override { return m_address; }
    QString saveFile() const override;
    // The stop command: waiting for headers, the row ends NoAnswer; in the
    // receive phase it ends Cancelled.
    void cancel() override;
    void abandon() override;
    // The time checks: 30 s waiting for headers, 120 s without growth. An
    // internal 1000 ms timer calls it; public for tests with a ManualClock.
    void stallTick();

    // "http://host:8080/a/b.pdf" -> "http://host:8080".
    static QString SiteRoot(const QString &address);
    // The third status-bar panel's text for a state; an error state and any
    // value outside the list name the response code and text.
    static QString StateText(InetState state, int responseCode, const QString &responseText);

private:
    // Where the transfer is; set only through setPhase.
    enum class Phase { Idle, Headers, Receiving, Fetching, Ending };
    void setPhase(Phase phase);

    QNetworkAccessManager &networkFor();
    void wireStates(QNetworkReply *reply);
    void setState(InetState state);
    void sendRequest();
    bool askAgain();
    void onHeaders();
    bool answerAccepted();
    bool withinMaximum(const ResponseHeaderVerdict &verdict);
    bool savePlanned(const ResponseHeaderVerdict &verdict);
    void openAndReceive();
    void onReceiveData();
    void onReceiveFinished();
    qint64 unconfirmedTarget() const;
    void noteEnd(const BodyJudgement &judged, const UnconfirmedCopy &shown);
    void startWholeFetch();
    void onFetchData();
    void onFetchFinished();
    void afterCancel();
    bool wanted() const;
    void stopIfOverMaximum();
    TransferReason fileReason() const;
    void endStalled(TransferOutcome outcome, const TransferReason &reason);
    void finish(TransferOutcome outcome, const TransferReason &reason = {});
    void finish(TransferResult result);
    void abortReply();
    bool writeAvailable(bool heldToMaximum = false);

    ProxyNetwork m_networks;
    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<TransferFile> m_file;
    ResumeDecision m_resume; // what the request asks to continue, and what its answer makes of it
    Phase m_phase = Phase::Idle;
    TransferRequest m_request;
    bool m_stopCommand = false; // the stop command cancelled this request
    QString m_address;
    qint64 m_announced = 0;
    bool m_successStatus = false;
    bool m_httpOk = false;
    double m_requestStart = 0;
    double m_lastGrowth = 0;
    qint64 m_lastLength = 0;
    int m_responseCode = 0;
    QString m_responseText;
    bool m_cancelPending = false;
    quint64 m_run = 0; // counts starts and abandons: a late timer call finds its run gone
    QTimer m_ticker;
};
