// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The rows "litharvest-cli download" fetches: its list file (or standard
// input) read line by line, and the empty fields of each line filled in from
// the options.
#include "app/cli/DownloadJob.h"
#include "download/core/ListLine.h"

#include <QString>

#include <vector>

// Reads job.listPath (when one is named) and answers its lines, then a line
// for each of job.addresses (numbered -1, -2, ...), ready for the download
// list: an empty name becomes the last segment of the first address's path
// (no query) without its extension ("download" when nothing of it is left
// for a file name), an address argument is named -o NAME when given, the
// folder lies inside job.folder and ends with "/", an empty referrer is
// job.referrer. False with a message naming the list and the line otherwise.
bool readDownloadList(const DownloadJob &job, std::vector<NumberedListLine> &entries, QString &error);

// How messages name a row: "line 3" of the list, or "address 2" for the
// second ADDRESS argument.
QString RowLabel(const NumberedListLine &entry);
