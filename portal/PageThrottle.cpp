// SPDX-License-Identifier: GPL-3.0-or-later
#include "portal/PageThrottle.h"

// A count of 0 or less switches the throttle off, so admit() always returns true without taking
// the lock.
PageThrottle::PageThrottle(int pages, int seconds)
    : m_pages(pages)
    , m_window(std::chrono::seconds(seconds))
{
}

bool PageThrottle::admit()
{
    if (m_pages <= 0)
        return true;
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto now = std::chrono::steady_clock::now();
    // A window opens on the first admitted request and lasts m_window; with 3 pages per 10
    // seconds, a fourth request 4 s in is refused.
    if (m_served == 0 || now - m_windowStart >= m_window) {
        m_windowStart = now;
        m_served = 0;
    }
    if (m_served < m_pages) {
        ++m_served;
        return true;
    }
    return false;
}
