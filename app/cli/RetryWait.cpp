// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/RetryWait.h"

#include <QLocale>
#include <QTimeZone>

#include <algorithm>

// True only for 408, 429 and 500 through 599; 404 or 403 give false.
bool IsPassingStatus(int status)
{
    return status == 408 || status == 429 || (status >= 500 && status <= 599);
}

qint64 RetryAfterSeconds(const QByteArray &value, const QDateTime &now)
{
    // A whole number is taken as seconds, with a negative number counting as neither form.
    // Anything else must parse as the fixed-date form in the C locale.
    const QByteArray text = value.trimmed();
    if (text.isEmpty())
        return -1;
    bool ok = false;
    const qint64 seconds = text.toLongLong(&ok);
    if (ok)
        return seconds >= 0 ? seconds : -1;
    // An IMF-fixdate: "Sun, 06 Nov 1994 08:49:37 GMT".
    QDateTime when =
        QLocale::c().toDateTime(QString::fromLatin1(text), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"));
    if (!when.isValid())
        return -1;
    // The format names GMT literally, so the parsed time is set to UTC before being compared with
    // now.
    when.setTimeZone(QTimeZone::utc());
    return std::max<qint64>(0, now.secsTo(when));
}

int RetryWaitSeconds(int round, qint64 retryAfter)
{
    // Round 1 waits 1 s and round 4 waits 8 s. The shift is clamped to 30 so large rounds cannot
    // overflow. Round 7 gives 64, which is then capped to 60.
    const qint64 growing = qint64(1) << std::clamp(round - 1, 0, 30);
    return int(std::min<qint64>(kMaxRetryWaitSeconds, std::max(growing, retryAfter)));
}
