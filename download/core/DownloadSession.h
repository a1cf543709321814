// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The state that the download window's scheduler and its event handlers
// share: the list, the options the user ticked, the status-bar panels,
// LastFinishTime, the network access and the hook for the
// automatic sign-in. The window (or the command-line tool) owns one and shows
// what it reports; the engines never see it, nor a widget.
#include "download/core/SaveNames.h"
#include "download/core/TransferReason.h"

#include <QObject>
#include <QString>
#include <functional>

class DocumentStore;
class DownloadListModel;
class QNetworkAccessManager;

// How rows are fetched: one at a time over the single connection, or by up
// to six parallel slots. The numbers are the stored setting's values.
enum class DownloadMethod { SingleConnection = 1, Slots = 2 };

// The four panels of the download window's status bar.
enum class StatusPanel {
    First = 1,       // the download window: why the last row failed
    Transfer = 2,    // "正在下载:" / "完成下载:" and a row's name, paths and addresses
    EngineState = 3, // the single connection's state text, the sign-in page's title
    Counters = 4,    // the list's counters
};

struct DownloadOptions {
    DownloadMethod method = DownloadMethod::Slots;
    int threadCount = 3;     // 1..6, method 2
    int intervalSeconds = 0; // 0..600 between the end of one download and the next start
    DuplicateMode duplicateMode = DuplicateMode::Rename;
    double maxFileSizeMB = 10; // megabytes of 1024*1024 bytes
    bool proxyEnabled = false;
    QString proxyUrl;            // host
    QString proxyPort;           // decimal text
    bool soundPrompt = false;    // "声音提示"
    bool autoLocate = false;     // "自动定位到下载项"
    bool stopOnErrors = false;   // "有5个以上下载出错或者网页文件，就停止下载"
    bool autoStart = false;      // "当有待下载项时，自动启动下载"
    bool autoRedownload = false; // "自动重新下载："
    int autoRedownloadKind = 0;  // 0 出错项, 1 HTM/HTML 项, 2 both
    bool autoLogin = false;      // "自动登录" of the sign-in panel
    QString userAgent;           // sent by both methods; empty: the network library's own
    int timeLimitSeconds = 0;    // for an answer and for the body's next bytes; 0: each method's own
};

class DownloadSession final : public QObject {
    Q_OBJECT
public:
    DownloadSession(DownloadListModel *list, QNetworkAccessManager *network, QObject *parent = nullptr);

    DownloadListModel &list() const { return *m_list; }
    QNetworkAccessManager &network() const { return *m_network; }
    DownloadOptions &options() { return m_options; }
    const DownloadOptions &options() const { return m_options; }

    // Seconds on the program clock when the last download ended, failed or
    // was skipped as too big.
    double lastFinishTime() const { return m_lastFinishTime; }
    void markFinished();

    void setStatusPanel(StatusPanel panel, const QString &text);
    QString statusPanel(StatusPanel panel) const;

    // The language of the reasons a failed row is given (ReasonText):
    // English, as the command-line tool writes them, unless the window asks
    // for the interface's Chinese.
    ReasonLanguage reasonLanguage() const { return m_reasonLanguage; }
    void setReasonLanguage(ReasonLanguage language) { m_reasonLanguage = language; }

    // The store of fetched documents the rows are recorded in and looked up
    // by; null (the default) keeps no records.
    DocumentStore *documentStore() const { return m_store; }
    void setDocumentStore(DocumentStore *store) { m_store = store; }
    // Asks the view to bring a row into sight when "自动定位到下载项" is ticked.
    void locateRow(int index);

    // The automatic sign-in; empty until the sign-in panel installs it.
    std::function<void(bool showMessages)> siteLogin;
    void runSiteLogin(bool showMessages);

signals:
    // panel: int(StatusPanel), 1 to 4.
    void statusPanelChanged(int panel, const QString &text);
    void locateRowRequested(int index);

private:
    DownloadListModel *m_list;
    QNetworkAccessManager *m_network;
    DownloadOptions m_options;
    double m_lastFinishTime = 0;
    ReasonLanguage m_reasonLanguage = ReasonLanguage::English;
    DocumentStore *m_store = nullptr;
    QString m_panels[5];
};
