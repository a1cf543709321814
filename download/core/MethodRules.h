// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Everything in which the two download methods differ, in one small value.
// The scheduler hands one to every transfer it starts (TransferRequest), the
// engines hold the transfer to the maximum size through it, and
// ApplyTransferEnd writes and announces the end by it. Whatever it does not
// name is the same for both methods.
#include "download/core/DownloadSession.h"
#include "download/core/TransferResult.h"

#include <QString>

struct MethodRules {
    DownloadMethod method = DownloadMethod::Slots;
    // The maximum file size ("文件最大值"), megabytes of 1024 * 1024 bytes;
    // 0 or less: none.
    double maxFileSizeMB = 0;
    // The transfer's time limit in seconds, for an answer to come and for
    // the body to go on arriving (litharvest-cli's --timeout); 0: the
    // method's own limits.
    int timeLimitSeconds = 0;

    static MethodRules For(DownloadMethod method, double maxFileSizeMB = 0);

    // How long an answer may take to come: method 1 waits 30 s for the
    // headers; method 2 has no limit of its own for them, only the stall
    // limit from the start.
    double answerWaitSeconds() const;
    // How long nothing may arrive before the transfer is given up: 120 s in
    // method 1, 300 s in method 2 (headers and body alike).
    double stallSeconds() const;
    bool singleConnection() const { return method == DownloadMethod::SingleConnection; }

    // Whether `bytes`, announced or arrived, are above the maximum; the
    // engine then ends the transfer TooBig and keeps nothing of it. An
    // announced total is held to it by method 1 at the headers, before any
    // of the body is written; by method 2 at the first bytes, once the row
    // shows the total and how far it got.
    bool overMaximum(qint64 bytes) const;
    // The row's type makes it a web page, which the sound 101 and the
    // automatic sign-in follow: "htm" and "html" in any letter case, and
    // under method 1 "xml" too.
    bool countsAsPage(const QString &type) const;
    // Whether an end is announced ("完成下载:" and the row's name in the
    // transfer panel, and the sounds): every end of method 1; under method 2
    // only a body that came to its end, or ended short of its announced
    // total (the slot's completion event, which the row then fails by its
    // percentage).
    bool announces(const TransferResult &result) const;
};
