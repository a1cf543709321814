// SPDX-License-Identifier: GPL-3.0-or-later
#include "download/core/MaximumSize.h"

// Megabytes are 1024 * 1024 bytes: 1572864 bytes is 1.5, over a maximum of 1.
bool OverMaximum(qint64 bytes, double maxFileSizeMB)
{
    return maxFileSizeMB > 0 && double(bytes) / (1024.0 * 1024.0) > maxFileSizeMB;
}
