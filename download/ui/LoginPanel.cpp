// SPDX-License-Identifier: GPL-3.0-or-later
#include "download/ui/LoginPanel.h"

#include "common/TextCodec.h"
#include "common/ui/NamedWidget.h"
#include "download/signin/SiteLogin.h"
#include "download/ui/LoginBrowserPage.h"
#include "platform/web/BrowserProfile.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace {
// 40 twips at 15 twips a pixel.
constexpr int kBrowserMarginPx = 3;
} // namespace

// Builds the sign-in panel, two rows of controls above a web view, and hands the sign-in work to a
// SiteLogin that drives a WebLoginPage wrapped around the view's LoginBrowserPage. Most buttons
// and check boxes connect straight to SiteLogin slots. SiteLogin answers with signals that enable
// the buttons or clear the auto-login box. It reads the typed fields through the form callback
// each time it needs them, so the panel keeps no copy. The panel starts hidden on about:blank;
// 网页登录 brings it up and 关闭隐藏 hides it again.
LoginPanel::LoginPanel(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("PicWebBK"));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);

    m_addressEdit = named(new QLineEdit, "Text1");
    m_browseButton = named(new QPushButton(QStringLiteral("浏览")), "Command2");
    m_autoRefreshBox = named(new QCheckBox(QStringLiteral("自动刷新(每分钟)")), "Check1");
    m_hideButton = named(new QPushButton(QStringLiteral("关闭(隐藏)")), "Command3");
    m_accountOption = named(new QRadioButton(QStringLiteral("帐号登录：")), "Option4");
    m_accountEdit = named(new QLineEdit, "Text2");
    m_passwordEdit = named(new QLineEdit, "Text3");
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    m_addressOption = named(new QRadioButton(QStringLiteral("IP登录")), "Option5");
    m_autoLoginConditionBox = named(new QComboBox, "Combo3");
    m_autoLoginConditionBox->addItem(QStringLiteral("下载到网页文件(htm/html/asp)文件"));
    m_autoLoginConditionBox->setCurrentIndex(0);
    m_testSignInButton = named(new QPushButton(QStringLiteral("测试登录")), "Command5");
    m_autoLoginBox = named(new QCheckBox(QStringLiteral("自动登录")), "Check2");
    // The group makes the two options exclusive; the form reads only m_accountOption, so IP登录
    // counts simply as the account option not being checked.
    auto *group = new QButtonGroup(this);
    group->addButton(m_accountOption);
    group->addButton(m_addressOption);
    m_accountOption->setChecked(true);

    auto *rows = new QVBoxLayout(this);
    rows->setContentsMargins(2, 2, 0, 0);
    auto *row1 = new QHBoxLayout;
    row1->addWidget(named(new QLabel(QStringLiteral("网址：")), "Label2"));
    row1->addWidget(m_addressEdit, 1);
    row1->addWidget(m_browseButton);
    row1->addWidget(m_autoRefreshBox);
    row1->addWidget(m_hideButton);
    // Each row's right margin matches the browser row's, so the controls end where the browser
    // ends.
    row1->setContentsMargins(0, 0, kBrowserMarginPx, 0);
    auto *row2 = new QHBoxLayout;
    row2->addWidget(m_accountOption);
    row2->addWidget(m_accountEdit);
    row2->addWidget(named(new QLabel(QStringLiteral("密码：")), "Label3"));
    row2->addWidget(m_passwordEdit);
    row2->addWidget(m_addressOption);
    row2->addSpacing(8);
    row2->addWidget(named(new QLabel(QStringLiteral("自动登录条件：")), "Label4"));
    row2->addWidget(m_autoLoginConditionBox);
    row2->addWidget(m_testSignInButton);
    row2->addWidget(m_autoLoginBox);
    row2->addStretch();
    row2->setContentsMargins(0, 0, kBrowserMarginPx, 0);
    rows->addLayout(row1);
    rows->addLayout(row2);

    m_browser = named(new QWebEngineView, "Web1");
    m_page = new LoginBrowserPage(&BrowserProfile(), m_browser);
    m_browser->setPage(m_page);
    auto *browserRow = new QHBoxLayout;
    browserRow->setContentsMargins(0, 0, kBrowserMarginPx, kBrowserMarginPx);
    browserRow->addWidget(m_browser);
    rows->addLayout(browserRow, 1);

    m_loginPage = new WebLoginPage(m_page, this);
    m_siteLogin = new SiteLogin(*m_loginPage, this);
    // Read at each call, so SiteLogin gets whatever the fields hold at that moment and the panel
    // keeps no copy of the account or password.
    m_siteLogin->form = [this] {
        LoginForm form;
        form.address = m_addressEdit->text();
        form.account = m_accountEdit->text();
        form.password = m_passwordEdit->text();
        form.accountLogin = m_accountOption->isChecked();
        return form;
    };

    connect(m_browseButton, &QPushButton::clicked, m_siteLogin, &SiteLogin::browse);
    connect(m_hideButton, &QPushButton::clicked, this, &LoginPanel::关闭隐藏);
    // 测试登录 runs the sign-in with messages shown; the session's automatic sign-in also comes
    // through RunSiteLogin, with its own choice of showMessages.
    connect(m_testSignInButton, &QPushButton::clicked, this, [this] { RunSiteLogin(true); });
    connect(m_autoRefreshBox, &QCheckBox::toggled, m_siteLogin, &SiteLogin::setReloading);
    connect(m_autoLoginBox, &QCheckBox::toggled, this, [this](bool ticked) {
        // Ticking is refused while SiteLogin's own autoLoginTicked() is false. The box is then
        // cleared again, which re-enters this slot with false, so only autoLoginChanged(false) is
        // emitted.
        if (ticked && !m_siteLogin->autoLoginTicked()) {
            m_autoLoginBox->setChecked(false);
            return;
        }
        emit autoLoginChanged(ticked);
    });
    connect(m_siteLogin, &SiteLogin::autoLoginCleared, this, [this] { m_autoLoginBox->setChecked(false); });
    connect(m_siteLogin, &SiteLogin::testLoginEnabledChanged, m_testSignInButton, &QWidget::setEnabled);
    connect(m_siteLogin, &SiteLogin::browseEnabledChanged, m_browseButton, &QWidget::setEnabled);
    connect(m_page, &QWebEnginePage::titleChanged, this, [this](const QString &title) {
        // The title is compared after TrimSpaces and lower-casing, so a title such as
        // "About:Blank" is held back too; every other title goes to the window.
        if (TrimSpaces(title).toLower() != u"about:blank")
            emit titleToShow(title);
    });

    // As the download window loads: silent (the page always is) and blank.
    m_siteLogin->navigate(QStringLiteral("about:blank"));
    // Created hidden; 网页登录 is what brings it up.
    hide();
}

LoginPanel::~LoginPanel()
{
    // The sign-in's steps refer to the page; they go first.
    delete m_siteLogin;
    m_siteLogin = nullptr;
}

bool LoginPanel::autoLoginTicked() const
{
    return m_autoLoginBox->isChecked();
}

bool LoginPanel::reloadingTicked() const
{
    return m_autoRefreshBox->isChecked();
}

void LoginPanel::网页登录(const QString &selectedRowAddress)
{
    show();
    // raise() puts the panel above the list view it is laid over.
    raise();
    // With either box ticked the browser keeps its current page, so a reload or automatic sign-in
    // in progress is not redirected; an empty address also leaves it in place.
    if (m_autoLoginBox->isChecked() || m_autoRefreshBox->isChecked() || selectedRowAddress.isEmpty())
        return;
    m_siteLogin->navigate(selectedRowAddress);
}

void LoginPanel::关闭隐藏()
{
    hide();
    // While reloading, the page is kept even though hidden, so the per-minute refresh goes on
    // working on it; otherwise the browser goes blank.
    if (!m_autoRefreshBox->isChecked())
        m_siteLogin->navigate(QStringLiteral("about:blank"));
}

void LoginPanel::RunSiteLogin(bool showMessages)
{
    m_siteLogin->runSiteLogin(showMessages);
}

void LoginPanel::stopReloading()
{
    // Only SiteLogin's reloading is stopped; the 自动刷新 box keeps its tick.
    m_siteLogin->setReloading(false);
}
