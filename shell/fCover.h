// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The cover window the program starts with: the picture, the version, the
// notice and the buttons "搜索文档下载" and "退出软件". Its load step shows the
// window and then runs the start-up steps from the event loop while
// "正在加载组件，请稍候..." is on screen; "搜索文档下载" is usable once they
// have run. The window stays for the whole run, hidden while a main window is
// open; closing it ends the program.
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class StartupSequence;
class VersionCheck;

class fCover final : public QWidget {
    Q_OBJECT
public:
    // The picture sits this far from the left and top edges; the window is
    // this much wider than the picture.
    static constexpr int kPictureMarginTwips = 30;
    static constexpr int kExtraWidthTwips = 150;

    explicit fCover(QWidget *parent = nullptr);
    ~fCover() override;

    // The load step: caption, version label, the window shown, then the
    // start-up steps one per turn of the event loop.
    void load();

    StartupSequence &startup() const { return *m_startup; }
    VersionCheck &versionCheck() const { return *m_check; }
    // What the browser-emulation step asked for (10001); nothing is written.
    std::optional<quint32> browserEmulationValue() const { return m_emulation; }

    // Opens an address in the user's web browser (QDesktopServices unless
    // replaced, as tests do).
    std::function<void(const QUrl &address)> openInBrowser;

    QLabel *picture() const { return m_picture; }
    QLabel *versionLabel() const { return m_versionLabel; }
    QLabel *loadingLabel() const { return m_loadingLabel; }
    QLabel *noticeLabel() const { return m_noticeLabel; }
    QLabel *newestVersionLabel() const { return m_newestVersionLabel; }
    QPushButton *searchButton() const { return m_searchButton; }
    QPushButton *exitButton() const { return m_exitButton; }
    // Shown once the start-up steps are done when the last run left
    // unfinished downloads: "上次的下载列表还有N项未完成，打开下载窗口".
    QPushButton *unfinishedButton() const { return m_unfinishedButton; }
    // The same for an analysis list with items not handed over:
    // "上次的分析列表还有N项未交给下载，打开检索窗口" (its window offers
    // "恢复上次的分析列表").
    QPushButton *unfinishedAnalysisButton() const { return m_unfinishedAnalysisButton; }

signals:
    // "搜索文档下载".
    void searchRequested();
    // The unfinished downloads of the last run: the download window, please.
    void downloadWindowRequested();
    // The window was closed (close box or "退出软件"): the program ends.
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void addStartupSteps();
    // The window as tall as its picture and controls need, every button at
    // its own height, also once an offer has appeared.
    void fitToControls();
    void showNewerVersion(const QString &version);
    void openDownloadPage();

    QLabel *m_picture; // Image1
    QWidget *m_controls;
    QLabel *m_versionLabel;                  // Label1 "版本:"
    QLabel *m_loadingLabel;                  // Label2
    QLabel *m_noticeLabel;                   // Label3
    QLabel *m_newestVersionLabel;            // Label4 "最新版本："
    QPushButton *m_searchButton;             // Command1 "搜索文档下载"
    QPushButton *m_exitButton;               // Command2 "退出软件"
    QPushButton *m_unfinishedButton;         // CommandUnfinished
    QPushButton *m_unfinishedAnalysisButton; // CommandUnfinishedAnalysis
    StartupSequence *m_startup;
    VersionCheck *m_check;
    std::optional<quint32> m_emulation;
};
