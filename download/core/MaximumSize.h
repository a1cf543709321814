// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The maximum file size ("文件最大值", megabytes of 1024 * 1024 bytes) as
// both download methods apply it.
#include <QtGlobal>

// Whether `bytes` are above the maximum. A maximum of 0 or less is no
// maximum: nothing is above it.
bool OverMaximum(qint64 bytes, double maxFileSizeMB);
