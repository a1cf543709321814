// SPDX-License-Identifier: GPL-3.0-or-later
#include "harvest/flow/CacheClearTimer.h"

CacheClearTimer::CacheClearTimer(QObject *parent)
    : QObject(parent)
{
    m_timer.setInterval(kIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &CacheClearTimer::tick);
}

// The count restarts every 600th tick whether or not the box is ticked, so at one tick a second a
// clear can only come at 600 s, 1200 s and so on.
void CacheClearTimer::tick()
{
    if (++m_ticks < kTicksPerRound)
        return;
    m_ticks = 0;
    if (clearingWanted && clearingWanted() && clearCache)
        clearCache();
}
