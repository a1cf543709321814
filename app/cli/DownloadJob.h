// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The options of "litharvest-cli download": where the rows come from (a list,
// addresses given as arguments, or both), the save folder, the scheduler's
// options, the retries and the default referrer, read from the command line.
#include "app/cli/CliSupport.h"
#include "download/core/DownloadSession.h"

#include <QString>
#include <QStringList>

// Where the maximum file size of a run came from: the stored "文件最大值",
// the window's default, or --max-size.
enum class MaxSizeOrigin { Default, Setting, Option };

struct DownloadJob {
    QString listPath;      // "-" is standard input; empty: no list
    QStringList addresses; // the ADDRESS arguments, each a row of its own
    QString outputName;    // -o NAME: the file name of the one ADDRESS; empty: from the server or the address
    QString folder;        // absolute, ends with "/"
    DownloadOptions options;
    MaxSizeOrigin maxSizeOrigin = MaxSizeOrigin::Default;
    int retries = 0;     // re-downloads of the failed rows after the first round
    QString referrer;    // for rows whose list line names none
    QString cookiesPath; // a Netscape cookies file to sign the downloads in; empty for none
};

// No maximum (--max-size 0), as both methods read it (OverMaximum: 0 or
// less is none).
inline constexpr double kNoMaximumMB = 0;

// The pause between the end of one download and the next start without
// --interval: the pace of the download window's one-second tick.
inline constexpr int kDefaultIntervalSeconds = 1;

// The text of "litharvest-cli download --help".
extern const char kDownloadHelp[];

// Reads the options (args[0] is the program) into `job` and `common`. False
// with a message for the user otherwise. The maximum file size starts from
// the stored "文件最大值" (default 10).
bool parseDownloadJob(const QStringList &args, DownloadJob &job, CommonOptions &common, QString &error);
