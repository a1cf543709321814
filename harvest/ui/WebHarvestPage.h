// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// HarvestPage over the browser pane's QWebEnginePage: the live document's
// markup through toHtml (a frame's through a script), the look at the result
// list and the step to the next results through scripts in the application's
// own script world (the page's scripts cannot interfere with them), the
// engine's loading state, and the top-level load signals (the engine reports
// frame loads only as part of the top-level page).
//
// A small script of the page's own world, put into every document and frame
// before the page's scripts run, counts the requests the page starts to its
// own site (XMLHttpRequest and fetch) and how many are still open; the look
// asks it through a DOM event, so a page is not taken for ready while its
// results are still on their way.
#include "harvest/flow/HarvestPage.h"

#include <QPointer>

class QWebEnginePage;

class WebHarvestPage final : public HarvestPage {
    Q_OBJECT
public:
    explicit WebHarvestPage(QWebEnginePage *page, QObject *parent = nullptr);

    QString address() const override;
    void fetchMarkup(std::function<void(const QString &markup)> done) override;
    void fetchResultMarkup(std::function<void(const QString &markup, const QString &address)> done) override;
    void lookAtResultList(std::function<void(const ResultListLook &look)> done) override;
    void clickNextPage(bool mayScroll, std::function<void(const NextPageStep &step)> done) override;
    bool isLoading() const override;
    void stopLoading() override;

    // The script clickNextPage runs; it answers an object with the fields of
    // NextPageStep ("clicked", "scrolled", "missing" or "dead" as action).
    static QString nextPageScript(bool mayScroll);
    // The script lookAtResultList runs; it answers an object with the
    // fields of ResultListLook.
    static QString resultListScript();
    // The script of the page's own world that counts its requests.
    static QString requestCounterScript();

private:
    QPointer<QWebEnginePage> m_page;
};
