// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The end of a transfer, written into its row in one pass: sizes, state,
// notes and the file's real type, by the rules of the method that fetched
// it, and what the scheduler then announces (the transfer panel, the
// sounds, the failure's reason, the automatic sign-in).
#include "download/core/MethodRules.h"
#include "download/core/TransferReason.h"
#include "download/core/TransferResult.h"

class DownloadListModel;

// What the end did to the row, for the scheduler to announce.
struct TransferEnd {
    bool failed = false;   // the row ended Failed
    TransferReason reason; // failed: why
    // "完成下载:" and the row's name go to the transfer panel, with the sounds
    // below (MethodRules::announces).
    bool announced = false;
    bool webPageSound = false; // announced, and the row is a web page (MethodRules::countsAsPage)
    bool failedSound = false;  // announced, and the row failed
    // The automatic sign-in's condition: the row is a web page, or a page
    // came where an existing document was kept in its place (the row failed
    // and kept the document's type: the page came, so the session is gone).
    // The "自动登录" option is the scheduler's to ask.
    bool signIn = false;
};

// Writes the end of the transfer of row `row` by the rules of the method
// that fetched it.
TransferEnd ApplyTransferEnd(DownloadListModel &list, int row, const MethodRules &rules, const TransferResult &result);
