// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The end of a transfer, written into its row in one pass: sizes, state,
// notes and the file's real type, by the rules of the method that fetched
// it, and what the scheduler then announces (the transfer panel, the
// sounds, the failure's reason, the automatic sign-in).
#include "download/core/DownloadSession.h"
#include "download/core/TransferReason.h"
#include "download/core/TransferResult.h"

class DownloadListModel;

// What the end did to the row, for the scheduler to announce.
struct TransferEnd
{
    bool failed = false;   // the row ended Failed
    TransferReason reason; // failed: why
    // "完成下载:" and the row's name go to the transfer panel, with the sounds
    // below: every end of method 1, and a slot's body that came to its end
    // (a slot skipped as too big or failed ends quietly).
    bool announced = false;
    bool webPageSound = false; // announced, and the row is a web page by the method's rule
    bool failedSound = false;  // announced, and the row failed
    // The automatic sign-in's condition (SiteLoginAfterDownload); the
    // "自动登录" option is the scheduler's to ask.
    bool signIn = false;
};

// Writes the end of the transfer of row `row` by `method`'s rules.
TransferEnd ApplyTransferEnd(DownloadListModel &list, int row, DownloadMethod method, const TransferResult &result);
