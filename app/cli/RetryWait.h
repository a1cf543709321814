// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How long litharvest-cli download waits before it tries rows again
// (--retries): a wait that doubles from round to round, or longer when a
// server's Retry-After asks for it, never past kMaxRetryWaitSeconds; and
// which HTTP statuses are worth another try.
#include <QByteArray>
#include <QDateTime>

inline constexpr int kMaxRetryWaitSeconds = 60;

// 408, 429 and every 5xx: the server may answer otherwise later.
bool IsPassingStatus(int status);

// The seconds a Retry-After value asks for (a number of seconds or an HTTP
// date, measured from `now`); -1 when the value is neither. A date in the
// past asks for 0.
qint64 RetryAfterSeconds(const QByteArray &value, const QDateTime &now);

// The wait before retry round `round` (1 for the first retry): 1, 2, 4, ...
// seconds, at least what a Retry-After asked for (-1: none), at most
// kMaxRetryWaitSeconds.
int RetryWaitSeconds(int round, qint64 retryAfter);
