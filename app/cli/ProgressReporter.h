// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What "litharvest-cli download" shows of its rows: their progress on
// standard error while the run goes on, and every row on standard output at
// the end, in English words a script can rely on.
#include "download/core/DownloadRow.h"

#include <QElapsedTimer>
#include <QStringList>

#include <functional>
#include <vector>

class DownloadListModel;

// What a row delivered, the last column of the final table.
enum class Delivered { Waiting, Downloading, Failed, Skipped, Unconfirmed, Page, Done };

// The column's word: "Done", "Page", "Skipped", ...
QString DeliveredWord(Delivered delivered);

// A row's note as one stable English word ("unknown", "too-big",
// "already-there", ...); empty for none.
QString CliNoteWord(RowNote note);

// On a terminal a live line per downloading row, redrawn in place, with its
// speed and the time left, and an overall line below them (rows ended,
// bytes, speed); a lasting line per ended row above them. Elsewhere (a log,
// a pipe) one line when a row starts and one when it ends, and every few
// seconds a line per downloading row and the overall line, so a long
// download does not look frozen.
class ProgressReporter final {
public:
    // delivered(i): what an ended row i shows (Done, Page, Skipped, Failed).
    ProgressReporter(const DownloadListModel &list, bool terminal, std::function<Delivered(int)> delivered);

    // Shows what changed since the last call.
    void update();
    // Leaves only the lasting lines on the terminal.
    void finish();

    // How often a log hears of the running rows.
    static constexpr qint64 kLogEveryMs = 5000;

private:
    // The bytes per second of a row, measured over the last second or so.
    struct Pace {
        qint64 atMs = -1;
        qint64 received = 0;
        double rate = -1;
    };
    void measure(int i, qint64 nowMs);
    QString lineFor(int i, bool withPace) const;
    QString overallLine() const;
    QString eraseLive() const;

    const DownloadListModel &m_list;
    bool m_terminal;
    std::function<Delivered(int)> m_delivered;
    std::vector<RowState> m_seen;
    std::vector<Pace> m_pace;
    QElapsedTimer m_clock;
    qint64 m_lastLogMs = 0;
    QStringList m_live; // the live lines on the terminal now
};

// Every row as "name TAB type TAB size TAB received TAB progress TAB folder
// TAB delivered TAB tries" on standard output; delivered and tries hold the
// last two columns of each row; size and progress hold numbers or the words
// of CliNoteWord.
void printRows(const DownloadListModel &list, const std::vector<Delivered> &delivered, const QList<int> &tries);
