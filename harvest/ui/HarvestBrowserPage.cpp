// SPDX-License-Identifier: GPL-3.0-or-later
#include "harvest/ui/HarvestBrowserPage.h"

#include "platform/DialogService.h"

#include <QTimer>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineSettings>

namespace {
// Boxes are titled with the origin's host; an origin without a host, such as a local file, gets
// the general title.
QString dialogTitle(const QUrl &origin)
{
    return origin.host().isEmpty() ? QStringLiteral("网页消息") : origin.host();
}
} // namespace

HarvestBrowserPage::HarvestBrowserPage(QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile, parent)
{
    // Lets a page's scripts ask for new windows; the handler below turns each such request into a
    // navigation of this page.
    settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    // Not calling openIn() leaves the new window unmade; the address opens
    // here once the engine is done with the request.
    connect(this, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest &request) {
        const QUrl url = request.requestedUrl();
        if (url.isEmpty())
            return;
        // The queued call is tied to this page, so it is dropped if the page is destroyed first.
        QTimer::singleShot(0, this, [this, url] {
            setUrl(url);
            emit newWindowOpenedHere(url);
        });
    });
    // windowCloseRequested is deliberately left unconnected: the pane stays.
}

bool HarvestBrowserPage::acceptNavigationRequest(const QUrl &url, NavigationType, bool isMainFrame)
{
    // Only top-level navigations are reported; frame navigations pass unreported, and every
    // navigation is accepted.
    if (isMainFrame)
        emit beforeNavigate(url);
    return true;
}

void HarvestBrowserPage::javaScriptAlert(const QUrl &securityOrigin, const QString &msg)
{
    if (m_silent)
        return;
    DialogService::instance().message(msg, MessageIcon::Information, dialogTitle(securityOrigin));
}

bool HarvestBrowserPage::javaScriptConfirm(const QUrl &securityOrigin, const QString &msg)
{
    // While silent a confirm box answers false, as a cancelled one would.
    if (m_silent)
        return false;
    return DialogService::instance().message(msg, MessageIcon::Question, dialogTitle(securityOrigin))
        == MessageAnswer::Yes;
}

bool HarvestBrowserPage::javaScriptPrompt(const QUrl &securityOrigin, const QString &msg, const QString &defaultValue,
                                          QString *result)
{
    if (m_silent)
        return false;
    const std::optional<QString> typed =
        DialogService::instance().input(msg, dialogTitle(securityOrigin), defaultValue);
    if (!typed)
        return false;
    // True tells the page the box was confirmed, even when the engine passes no place for the
    // text.
    if (result)
        *result = *typed;
    return true;
}

void HarvestBrowserPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
                                                  int lineNumber, const QString &sourceID)
{
    // Only error-level messages are reported; warnings and info messages are always dropped.
    if (m_silent || level != ErrorMessageLevel)
        return;
    const QString text =
        QStringLiteral("网页脚本错误：%1\n行：%2\n网址：%3").arg(message).arg(lineNumber).arg(sourceID);
    const QString title = dialogTitle(QUrl(sourceID));
    // Text and title are copied into the call, which runs from the event loop after this override
    // has returned.
    QTimer::singleShot(0, this, [text, title] { DialogService::instance().message(text, MessageIcon::Error, title); });
}
