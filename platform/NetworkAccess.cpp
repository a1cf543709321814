// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/NetworkAccess.h"

#include <QNetworkAccessManager>

QNetworkAccessManager &SharedNetworkAccess()
{
    // Built once on the first call and never deleted; the jar is installed before the manager is
    // handed out.
    static QNetworkAccessManager *manager = [] {
        auto *m = new QNetworkAccessManager;
        auto *jar = new SharedCookieJar;
        m->setCookieJar(jar); // the manager owns the jar
        return m;
    }();
    return *manager;
}

SharedCookieJar &SharedCookies()
{
    // The cast relies on the jar installed at creation still being the manager's jar.
    return *static_cast<SharedCookieJar *>(SharedNetworkAccess().cookieJar());
}

bool SharedCookieJar::setCookiesFromUrl(const QList<QNetworkCookie> &cookies, const QUrl &url)
{
    QList<QNetworkCookie> accepted;
    for (const QNetworkCookie &cookie : cookies) {
        // The normalized copy serves only the check; the original cookie is what gets reported,
        // and the base class normalizes on its own.
        QNetworkCookie normalized = cookie; // the jar checks it with the response's host filled in
        normalized.normalize(url);
        if (validateCookie(normalized, url))
            accepted.append(cookie);
    }
    // The base class decides what it stores; the signal carries only the cookies that passed
    // validation, so from two cookies with one for a foreign domain it reports one.
    const bool added = QNetworkCookieJar::setCookiesFromUrl(cookies, url);
    if (!accepted.isEmpty())
        emit cookiesFromServer(accepted, url);
    return added;
}
