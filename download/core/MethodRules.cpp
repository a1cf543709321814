// SPDX-License-Identifier: GPL-3.0-or-later
#include "download/core/MethodRules.h"

#include "download/core/DownloadRow.h"
#include "download/core/MaximumSize.h"

MethodRules MethodRules::For(DownloadMethod method, double maxFileSizeMB)
{
    MethodRules rules;
    rules.method = method;
    rules.maxFileSizeMB = maxFileSizeMB;
    return rules;
}

// A time limit given for the transfer wins. Otherwise method 1 waits its own 30 s, and method 2
// falls through to stallSeconds, which gives 300 s with no time limit set.
double MethodRules::answerWaitSeconds() const
{
    if (timeLimitSeconds > 0)
        return timeLimitSeconds;
    return singleConnection() ? 30 : stallSeconds();
}

// With timeLimitSeconds 0, method 1 gives 120 and method 2 gives 300. With a limit of 60, both
// methods give 60.
double MethodRules::stallSeconds() const
{
    if (timeLimitSeconds > 0)
        return timeLimitSeconds;
    return singleConnection() ? 120 : 300;
}

bool MethodRules::overMaximum(qint64 bytes) const
{
    return OverMaximum(bytes, maxFileSizeMB);
}

// Method 1 uses IsWebPageType and method 2 uses IsHtmOrHtmlType, so an "xml" row counts only under
// method 1.
bool MethodRules::countsAsPage(const QString &type) const
{
    return singleConnection() ? IsWebPageType(type) : IsHtmOrHtmlType(type);
}

// Under method 2, a Short end with total 1000 and bytes 600 is announced. A Short end whose total
// is not above its bytes (for example total 0) is not announced.
bool MethodRules::announces(const TransferResult &result) const
{
    return singleConnection() || result.outcome == TransferOutcome::Complete
        || (result.outcome == TransferOutcome::Short && result.total > result.bytes);
}
