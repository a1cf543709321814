// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// HarvestPage over the browser pane's QWebEnginePage: the live document's
// markup through toHtml, the look at the result list and the next-page click
// through scripts in the application's own script world (the page's scripts
// cannot interfere with them), the engine's loading state, and the top-level
// load signals (the engine reports frame loads only as part of the top-level
// page).
#include "harvest/flow/HarvestPage.h"

#include <QPointer>

class QWebEnginePage;

class WebHarvestPage final : public HarvestPage {
    Q_OBJECT
public:
    explicit WebHarvestPage(QWebEnginePage *page, QObject *parent = nullptr);

    QString address() const override;
    void fetchMarkup(std::function<void(const QString &markup)> done) override;
    void lookAtResultList(std::function<void(const ResultListLook &look)> done) override;
    void clickNextPage(std::function<void(NextPageClick click)> done) override;
    bool isLoading() const override;

    // The script clickNextPage runs; it answers "clicked", "dead" or
    // "missing".
    static QString nextPageScript();
    // The script lookAtResultList runs; it answers an object with the
    // fields of ResultListLook.
    static QString resultListScript();

private:
    QPointer<QWebEnginePage> m_page;
};
