// SPDX-License-Identifier: GPL-3.0-or-later
#include "download/ui/LoginBrowserPage.h"

#include "common/TextCodec.h"
#include "download/signin/LoginScripts.h"

#include <QTimer>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineScript>
#include <QWebEngineSettings>

LoginBrowserPage::LoginBrowserPage(QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile, parent)
{
    // Without this attribute, scripts cannot open windows, so window.open requests would not reach
    // the handler below.
    settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    // Not calling openIn() leaves the new window unmade; the address opens
    // here once the engine is done with the request.
    connect(this, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest &request) {
        const QUrl url = request.requestedUrl();
        const QString text = TrimSpaces(url.toString());
        // The address is trimmed and compared in lower case, so both " about:blank " and
        // "ABOUT:BLANK" are dropped.
        if (text.isEmpty() || text.toLower() == u"about:blank")
            return;
        // The URL is copied into the lambda because `request` is a reference that is only valid
        // during the signal.
        QTimer::singleShot(0, this, [this, url] {
            setUrl(url);
            emit newWindowOpenedHere(url);
        });
    });
    // windowCloseRequested is deliberately left unconnected: the panel's
    // browser stays.
}

void LoginBrowserPage::javaScriptAlert(const QUrl &, const QString &)
{
    // Only counted, never shown.
    ++m_silencedDialogs;
}

bool LoginBrowserPage::javaScriptConfirm(const QUrl &, const QString &)
{
    ++m_silencedDialogs;
    // Returning false gives the page the answer of a cancelled box.
    return false;
}

bool LoginBrowserPage::javaScriptPrompt(const QUrl &, const QString &, const QString &, QString *)
{
    ++m_silencedDialogs;
    // Returning false leaves *result untouched, which reads as a cancelled prompt.
    return false;
}

void LoginBrowserPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &, int, const QString &) {
}

WebLoginPage::WebLoginPage(QWebEnginePage *page, QObject *parent)
    : LoginPage(parent)
    , m_page(page)
{
    // Every finished load is forwarded, successful or failed, so a failed load still ends a wait
    // for the page.
    connect(page, &QWebEnginePage::loadFinished, this, &LoginPage::topLevelLoadFinished);
}

void WebLoginPage::open(const QString &address)
{
    // If the page is gone, opening does nothing and isBusy reports false.
    if (m_page)
        m_page->setUrl(QUrl::fromUserInput(address));
}

void WebLoginPage::reload()
{
    if (m_page)
        m_page->triggerAction(QWebEnginePage::Reload);
}

bool WebLoginPage::isBusy() const
{
    return m_page && m_page->isLoading();
}

void WebLoginPage::runScript(const QString &script, std::function<void(const QVariant &result)> done)
{
    if (!m_page) {
        // With no page, done runs at once, before this call returns, with a null result.
        done(QVariant());
        return;
    }
    m_page->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                          [done = std::move(done)](const QVariant &result) { done(result); });
}

void WebLoginPage::readInputs(std::function<void(std::optional<QList<PageInput>> inputs)> done)
{
    QPointer<WebLoginPage> self(this);
    // done is still called when this object has been destroyed; only storing the inputs is
    // skipped.
    runScript(ReadInputsScript(), [self, done = std::move(done)](const QVariant &result) {
        std::optional<QList<PageInput>> inputs = InputsFromScriptResult(result);
        if (self)
            self->m_inputs = inputs.value_or(QList<PageInput>());
        done(std::move(inputs));
    });
}

void WebLoginPage::applyWalk(const InputWalk &walk, const QString &account, const QString &password,
                             std::function<void(bool clicked)> done)
{
    // Uses the inputs from the last readInputs, so this must follow a successful read of the same
    // page.
    runScript(ApplyWalkScript(walk, m_inputs, account, password),
              [done = std::move(done)](const QVariant &result) { done(result.toBool()); });
}

void WebLoginPage::clickElement(const QString &id, std::function<void(bool clicked)> done)
{
    // A null or non-boolean result reads as false, which counts as no click.
    runScript(ClickElementScript(id), [done = std::move(done)](const QVariant &result) { done(result.toBool()); });
}
