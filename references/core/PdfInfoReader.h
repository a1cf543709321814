// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a downloaded PDF says of itself: the title, authors, subject and
// keywords of its Info dictionary, read with poppler (UTF-16BE text
// included). Its XMP packet is not read: poppler-qt6 22.12 garbles the
// UTF-8 in it. CAJ, KDH and NH documents carry nothing bibliographic that is
// publicly documented, so only PDFs are read.
#include "references/core/ReferenceRecord.h"

#include <QString>

// Empty fields for a file that is no PDF, cannot be read or has no Info.
ReferenceFields ReadPdfInfo(const QString &path);
