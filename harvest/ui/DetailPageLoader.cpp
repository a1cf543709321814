// SPDX-License-Identifier: GPL-3.0-or-later
#include "harvest/ui/DetailPageLoader.h"

#include "platform/web/BrowserProfile.h"

#include <QPointer>
#include <QTimer>
#include <QWebEnginePage>

namespace {

// Scripts that fill a page's head run at its load; a short wait after the
// load lets the ones that wait for it finish.
constexpr int kSettleMs = 300;
// A page that never finishes loading is given up.
constexpr int kLoadLimitMs = 60000;

} // namespace

HarvestReferences::DetailLoader LoadDetailPage(QObject *owner)
{
    QPointer<QWebEnginePage> page = new QWebEnginePage(&BrowserProfile(), owner);
    return [page](const QString &address, std::function<void(const QString &)> done) {
        if (!page) {
            done(QString());
            return;
        }
        auto answered = std::make_shared<bool>(false);
        auto answer = [answered, done](const QString &markup) {
            if (*answered)
                return;
            *answered = true;
            done(markup);
        };
        auto *connection = new QMetaObject::Connection;
        *connection = QObject::connect(page, &QWebEnginePage::loadFinished, page, [page, answer, connection](bool ok) {
            QObject::disconnect(*connection);
            delete connection;
            if (!ok) {
                answer(QString());
                return;
            }
            QTimer::singleShot(kSettleMs, page, [page, answer] {
                if (page)
                    page->toHtml([answer](const QString &markup) { answer(markup); });
            });
        });
        QTimer::singleShot(kLoadLimitMs, page, [answer] { answer(QString()); });
        page->load(QUrl(address));
    };
}
