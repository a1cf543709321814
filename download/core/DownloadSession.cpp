// SPDX-License-Identifier: GPL-3.0-or-later
#include "download/core/DownloadSession.h"

#include "download/core/DownloadListModel.h"
#include "platform/Clock.h"

DownloadSession::DownloadSession(DownloadListModel *list, QNetworkAccessManager *network, QObject *parent)
    : QObject(parent)
    , m_list(list)
    , m_network(network)
    , m_lastFinishTime(Clock::instance().seconds())
{
}

void DownloadSession::markFinished()
{
    m_lastFinishTime = Clock::instance().seconds();
}

void DownloadSession::setStatusPanel(StatusPanel panel, const QString &text)
{
    const int n = int(panel);
    // Panel numbers outside 1 to 4 are ignored, so m_panels[0] stays unused. Setting the text a
    // panel already shows sends no signal.
    if (n < 1 || n > 4 || m_panels[n] == text)
        return;
    m_panels[n] = text;
    emit statusPanelChanged(n, text);
}

QString DownloadSession::statusPanel(StatusPanel panel) const
{
    const int n = int(panel);
    return (n >= 1 && n <= 4) ? m_panels[n] : QString();
}

void DownloadSession::locateRow(int index)
{
    if (m_options.autoLocate)
        emit locateRowRequested(index);
}

void DownloadSession::runSiteLogin(bool showMessages)
{
    // Does nothing until the sign-in panel has installed siteLogin.
    if (siteLogin)
        siteLogin(showMessages);
}
