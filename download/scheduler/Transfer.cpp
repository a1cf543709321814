// SPDX-License-Identifier: GPL-3.0-or-later
#include "download/scheduler/Transfer.h"

#include <utility>

// The request, the name the row asked for and the bytes resumed from are fixed here; the phase
// starts Live, received at -1 and total at 0.
Transfer::Transfer(TransferRequest request, QString title, qint64 resumedFrom)
    : m_request(std::move(request))
    , m_title(std::move(title))
    , m_resumedFrom(resumedFrom)
{
}

void Transfer::receiving(qint64 total, bool counted)
{
    // A negative total counts as none (0); with counted the bytes start from 0, otherwise received
    // stays as it was until the first progress report.
    m_total = total > 0 ? total : 0;
    if (counted)
        m_received = 0;
}

void Transfer::progressed(qint64 received, qint64 total)
{
    m_received = received;
    m_total = total;
}

bool Transfer::end(const TransferResult &result)
{
    // Only the first end is kept; a later one changes nothing and answers false.
    if (m_result)
        return false;
    m_result = result;
    return true;
}
