// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/fCover.h"

#include "common/ui/NamedWidget.h"
#include "common/ui/WindowLayout.h"
#include "download/core/DownloadListJournal.h"
#include "download/core/DownloadSettings.h"
#include "harvest/flow/AnalysisListJournal.h"
#include "platform/DialogService.h"
#include "platform/NetworkAccess.h"
#include "platform/SettingsStore.h"
#include "platform/SystemInfo.h"
#include "shell/ProgramImages.h"
#include "shell/core/BrowserEmulation.h"
#include "shell/core/StartupSequence.h"
#include "shell/core/VersionCheck.h"
#include "shell/core/VersionRule.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Integer division converts twips to pixels, so any remainder is dropped.
constexpr int kPictureMarginPx = fCover::kPictureMarginTwips / kTwipsPerPixel;
constexpr int kExtraWidthPx = fCover::kExtraWidthTwips / kTwipsPerPixel;
} // namespace

fCover::fCover(QWidget *parent)
    : QWidget(parent)
    , m_picture(named(new QLabel(this), "Image1"))
    , m_controls(new QWidget(this))
    , m_versionLabel(named(new QLabel, "Label1"))
    , m_loadingLabel(named(new QLabel(QStringLiteral("正在加载组件，请稍候...")), "Label2"))
    , m_noticeLabel(named(
          new QLabel(QStringLiteral("(该软件仅用于爱学习的人们辅助少量下载；请不要恶意下载和大量下载！)")), "Label3"))
    , m_newestVersionLabel(named(new QLabel(QStringLiteral("最新版本：")), "Label4"))
    , m_searchButton(named(new QPushButton(QStringLiteral("搜索文档下载")), "Command1"))
    , m_exitButton(named(new QPushButton(QStringLiteral("退出软件")), "Command2"))
    , m_unfinishedButton(named(new QPushButton, "CommandUnfinished"))
    , m_unfinishedAnalysisButton(named(new QPushButton, "CommandUnfinishedAnalysis"))
    , m_startup(new StartupSequence(this))
    , m_check(new VersionCheck(SharedNetworkAccess(), this))
{
    setObjectName(QStringLiteral("fCover"));
    setWindowIcon(ProgramIcon());
    openInBrowser = [](const QUrl &address) { QDesktopServices::openUrl(address); };

    const QPixmap picture = CoverPicture();
    m_picture->setPixmap(picture);
    m_picture->resize(picture.size());
    m_noticeLabel->setWordWrap(true);
    m_newestVersionLabel->setStyleSheet(QStringLiteral("color: rgb(0, 0, 255); text-decoration: underline;"));
    m_newestVersionLabel->setCursor(Qt::PointingHandCursor);
    // The filter makes a left click on the label open the download page; see eventFilter.
    m_newestVersionLabel->installEventFilter(this);
    // The label stays hidden until newerVersionFound arrives.
    m_newestVersionLabel->hide();
    // The button stays disabled until the "Ready" step, the last start-up step, enables it.
    m_searchButton->setEnabled(false);
    m_unfinishedButton->hide();
    m_unfinishedAnalysisButton->hide();

    auto *info = new QHBoxLayout;
    info->addWidget(m_versionLabel);
    info->addStretch();
    info->addWidget(m_newestVersionLabel);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_loadingLabel);
    buttons->addStretch();
    buttons->addWidget(m_searchButton);
    buttons->addWidget(m_exitButton);
    auto *column = new QVBoxLayout(m_controls);
    column->setContentsMargins(0, 4, 0, 4);
    column->addLayout(info);
    column->addWidget(m_noticeLabel);
    column->addWidget(m_unfinishedAnalysisButton);
    column->addWidget(m_unfinishedButton);
    column->addLayout(buttons);

    connect(m_searchButton, &QPushButton::clicked, this, &fCover::searchRequested);
    connect(m_exitButton, &QPushButton::clicked, this, &QWidget::close);
    connect(m_unfinishedButton, &QPushButton::clicked, this, &fCover::downloadWindowRequested);
    connect(m_unfinishedAnalysisButton, &QPushButton::clicked, this, &fCover::searchRequested);
    connect(m_check, &VersionCheck::newerVersionFound, this, &fCover::showNewerVersion);
    // Attempt 1 shows "-1" and attempt 2 shows "-2". When a secondary address exists, the retry is
    // already under way while the first error is shown.
    connect(m_check, &VersionCheck::requestFailed, this, [](int attempt) {
        ShowError(attempt == 1 ? QStringLiteral("请保持网络畅通-1！") : QStringLiteral("请保持网络畅通-2！"));
    });
    addStartupSteps();

    // The controls are fixed to the picture's width; fitToControls then sizes the window around
    // both.
    m_controls->setFixedWidth(picture.width());
    fitToControls();
}

void fCover::fitToControls()
{
    // The size hint includes any offer button already shown, so calling this again after one
    // appears grows the window to fit it.
    const int controlsHeight = m_controls->sizeHint().height();
    m_controls->resize(m_picture->width(), controlsHeight);
    // For a 400 × 300 picture and controls 80 high, the window is 400 + kExtraWidthPx wide and
    // kPictureMarginPx + 380 high.
    resize(m_picture->width() + kExtraWidthPx, kPictureMarginPx + m_picture->height() + controlsHeight);
}

fCover::~fCover() = default;

void fCover::addStartupSteps()
{
    // The steps run in the order added, one per turn of the event loop. The results of these two
    // calls are not kept here.
    m_startup->add(QStringLiteral("SystemBits"), [] {
        SystemBits();
        OsDescription();
    });
    m_startup->add(QStringLiteral("BrowserEmulation"), [this] {
        // The value is only stored for browserEmulationValue(); nothing is written anywhere.
        m_emulation = BrowserEmulationValue(QString::fromLatin1(kStartupEmulationMode), kStartupForceStandards);
    });
    m_startup->add(QStringLiteral("MaxFileSizeMB"), [] { DownloadSettings::instance().loadMaxFileSizeMB(); });
    // start() only schedules the fetch 100 ms later, so the newer-version notice can arrive after
    // "Ready" has enabled the buttons.
    m_startup->add(QStringLiteral("VersionCheck"), [this] { m_check->start(); });
    m_startup->add(QStringLiteral("Ready"), [this] {
        m_loadingLabel->hide();
        m_searchButton->setEnabled(true);
        // After a crash the reader learns here that downloads, or items not
        // handed over, wait: not only once their window is open.
        const int unfinished = DownloadListJournal::UnfinishedInLastRun();
        if (unfinished > 0) {
            m_unfinishedButton->setText(QStringLiteral("上次的下载列表还有%1项未完成，打开下载窗口").arg(unfinished));
            m_unfinishedButton->show();
        }
        const int notHandedOver = AnalysisListJournal::UnfinishedInLastRun();
        if (notHandedOver > 0) {
            m_unfinishedAnalysisButton->setText(
                QStringLiteral("上次的分析列表还有%1项未交给下载，打开检索窗口").arg(notHandedOver));
            m_unfinishedAnalysisButton->show();
        }
        // The window is refitted only when an offer button was actually shown.
        if (unfinished > 0 || notHandedOver > 0)
            fitToControls();
    });
}

void fCover::load()
{
    setWindowTitle(SettingsStore::applicationTitle());
    m_versionLabel->setText(QStringLiteral("版本:") + ProgramVersionText());
    FitWindowToScreen(*this);
    show();
    // Starting after show() means the first step runs on a later turn, with the window and the
    // loading text already up.
    m_startup->start();
}

void fCover::showNewerVersion(const QString &version)
{
    m_newestVersionLabel->setText(QStringLiteral("有最新版本：V") + version + QStringLiteral("可以下载升级"));
    m_newestVersionLabel->show();
    // The label, the browser page and the message all appear together for a newer version.
    openDownloadPage();
    ShowInformation(QStringLiteral("有最新版本可以更新升级！！"));
}

void fCover::openDownloadPage()
{
    const QUrl page = m_check->source().effectiveDownloadPage();
    // The page is empty when no primary address is set, and openInBrowser may have been replaced
    // with an empty function; in either case nothing opens.
    if (page.isValid() && !page.isEmpty() && openInBrowser)
        openInBrowser(page);
}

bool fCover::eventFilter(QObject *watched, QEvent *event)
{
    // Only a left-button release on the label is consumed; every other event goes to the base
    // class.
    if (watched == m_newestVersionLabel && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        openDownloadPage();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void fCover::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A minimized window is not laid out again.
    if (isMinimized())
        return;
    m_picture->move(kPictureMarginPx, kPictureMarginPx);
    m_controls->move(kPictureMarginPx, kPictureMarginPx + m_picture->height());
    m_controls->resize(m_picture->width(), m_controls->sizeHint().height());
    // The width is pinned to the picture plus the extra width, and only the height follows the
    // user. The nested resize raises one more resizeEvent, which finds the width already right and
    // stops.
    const int wanted = m_picture->width() + kExtraWidthPx;
    if (width() != wanted)
        resize(wanted, height());
}

void fCover::closeEvent(QCloseEvent *event)
{
    // The window is hidden and closed() is emitted, but the widget itself is not deleted here.
    hide();
    event->accept();
    emit closed();
}
