// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The download window "文件下载": the toolbar of run settings, the download
// list ListView3 with the sign-in panel PicWebBK over it ("网页登录"), the
// four-panel status bar and the menu tree. It owns the list, the session,
// the scheduler and the list commands and only wires them to its controls;
// the work is theirs. The shell creates it and hands the harvested rows to
// its list; what the window wants of others it asks for with its signals.
#include "download/ui/DownloadMenuBar.h"

#include <QMainWindow>

#include <memory>

class DocumentStore;
class DownloadListCommands;
class DownloadListJournal;
class DownloadListModel;
class DownloadScheduler;
class DownloadSession;
class DesktopNotifier;
class ListRestoreBar;
class LoginPanel;
class QCheckBox;
class QComboBox;
class QFrame;
class QKeyEvent;
class QLabel;
class QNetworkAccessManager;
class QPushButton;
class QRadioButton;
class QTreeView;

class fFileDownload final : public QMainWindow {
    Q_OBJECT
public:
    // A closed window is gone (deleted on close); the next one loads afresh
    // with an empty list.
    explicit fFileDownload(QWidget *parent = nullptr);
    ~fFileDownload() override;

    DownloadListModel &listModel() const { return *m_list; }
    DownloadSession &session() const { return *m_session; }
    DownloadScheduler &scheduler() const { return *m_scheduler; }
    DownloadListCommands &commands() const { return *m_commands; }
    DownloadListJournal &journal() const { return *m_journal; }
    // Offers the last run's unfinished rows ("恢复上次的下载列表").
    ListRestoreBar *restoreBar() const { return m_restoreBar; }
    const DownloadMenuBar &menus() const { return m_menus; }
    QTreeView *listView() const { return m_listView; }

    // The options dialog chose a method (DownloadSettings::downloadMethodChosen):
    // its label, and the thread count box (method 1 disables it, method 2
    // enables it and sets it to "1").
    void showMethodFromOptions(int method);
    // Copies the settings and the controls into the options the scheduler
    // and the engines read; also whenever DownloadSettings::changed.
    void applySettingsToSession();

    void switchMethodClicked(); // "切换"
    void webLoginClicked();     // "网页登录"
    LoginPanel *loginPanel() const { return m_loginPanel; }
    void refreshRowCount(); // Label1 := row count + "条"
    // 显示下载窗口: shows the window in its restored state, raises it and
    // refreshes Label1.
    void 显示下载窗口();

signals:
    // "资料检索分析窗口": the harvesting window is wanted, not modal.
    void harvestWindowRequested();
    // The window has closed (the close went ahead).
    void closed();
    // "清空IE浏览器缓存": the cache tool empties the embedded browser's cache.
    void browserCacheClearRequested();

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // The first show restores the remembered layout (see showEvent in the
    // source).
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildToolbar();
    void buildStatusBar();
    void buildList();
    // Ctrl+A "全选", Delete removes the selected rows after a question, Enter
    // opens the selected row's file; true when the key was one of them.
    bool listKeyPressed(const QKeyEvent *key);
    void wireMenus();
    void wireScheduler();
    void wireJournal();
    void loadSettings();
    void showMethod(int method, bool enableThreads);
    void showDuplicatePolicy(const QString &policy);
    QString selectedDuplicatePolicy() const;
    bool isBusy() const;
    void setPanel(int panel, const QString &text);
    void wireLoginPanel();
    void placeLoginPanel();
    void showAbout();
    // The list has finished: a desktop notice "下载完成：成功N项，失败M项"
    // unless the window is the active one or Check7 is unticked.
    void noticeListFinished();

    DownloadListModel *m_list;
    QNetworkAccessManager *m_network;
    DownloadSession *m_session;
    DownloadScheduler *m_scheduler;
    DownloadListCommands *m_commands;
    DownloadMenuBar m_menus;

    // The controls, each named after the product's control (its objectName).
    QLabel *m_methodLabel = nullptr;              // Label7 "下载方式：n"
    QLabel *m_rowCountLabel = nullptr;            // Label1 "n条"
    QComboBox *m_threadCountBox = nullptr;        // Combo1, threads 1..6
    QComboBox *m_intervalBox = nullptr;           // Combo2, seconds between two downloads
    QComboBox *m_autoRedownloadKindBox = nullptr; // Combo4, which rows are downloaded again
    QRadioButton *m_duplicateOptions[3] = {};     // Option1..3 "跳过", "覆盖", "重命名"
    QCheckBox *m_autoRedownloadBox = nullptr;     // Check3 "自动重新下载："
    QCheckBox *m_autoStartBox = nullptr;          // Check4, start when rows are waiting
    QCheckBox *m_stopOnErrorsBox = nullptr;       // Check5, stop after 5 errors or web pages
    QCheckBox *m_soundBox = nullptr;              // Check6 "声音提示"
    QCheckBox *m_noticeBox = nullptr;             // Check7 "下载完成时桌面通知"
    QCheckBox *m_journalBox = nullptr;            // Check8 "保存下载列表"
    ListRestoreBar *m_restoreBar = nullptr;       // offers the last run's rows
    QFrame *m_runningIndicator = nullptr;         // Shape1
    QTreeView *m_listView = nullptr;              // ListView3, the download list
    QPushButton *m_signInButton = nullptr;        // Command1 "网页登录"
    LoginPanel *m_loginPanel = nullptr;           // PicWebBK
    QLabel *m_statusPanels[4] = {};               // Panel1..4 of the status bar
    bool m_layoutRestored = false;                // by the first show
    bool m_closing = false;                       // the close goes ahead: no notice for its stop
    DesktopNotifier *m_notifier = nullptr;
    // The text of the last notice of a finished list; the same result again
    // (the automatic re-download of a row that keeps failing) is not told
    // again. Rows added or removed start afresh.
    QString m_lastListNotice;
    DownloadListJournal *m_journal = nullptr;
    std::unique_ptr<DocumentStore> m_store; // the store of fetched documents
};
