// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What "litharvest-cli download" shows of its rows: their progress on
// standard error while the run goes on, and every row on standard output at
// the end, in English words a script can rely on.
#include "download/core/DownloadRow.h"

#include <QElapsedTimer>
#include <QMetaObject>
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

// What a row's end says beyond the row itself: what it delivered, whether
// a stop ended it, and what its last transfer learnt (method 1 shows no size
// on a row it skipped as too big, and no count on one it failed).
struct RowEnd {
    Delivered delivered = Delivered::Waiting;
    bool cancelled = false;
    qint64 total = -1; // the size the server announced; -1: none known
    qint64 bytes = -1; // what the last transfer received; -1: none known
};

// The type, size, received and progress columns of the final table, the
// same for both methods and never empty for a row that has ended or not
// begun (a running row without a size has no percentage yet): type the file's extension (or the
// one asked for) or "unknown"; size a number of bytes or one of unknown,
// failed, cancelled, waiting; received a number of bytes; progress a
// percentage or one of too-big, already-there, cannot-replace, missing,
// end-unconfirmed, failed, cancelled, waiting.
struct TableColumns {
    QString type;
    QString size;
    QString received;
    QString progress;
    bool sizeKnown = false; // size is a number
};
TableColumns ColumnsOf(const DownloadRow &row, const RowEnd &end);

// On a terminal a live line per downloading row, redrawn in place, with its
// speed and the time left, and an overall line below them (rows ended,
// bytes, speed); a lasting line per ended row above them. Elsewhere (a log,
// a pipe) one line when a row starts and one when it ends, and every few
// seconds a line per downloading row and the overall line, so a long
// download does not look frozen. Every end of a row has its line, also an
// end that follows another between two looks (an error page, then the
// document a retry fetched).
class ProgressReporter final {
public:
    // endOf(i): what an ended row i shows (Done, Page, Skipped, Failed, ...).
    ProgressReporter(const DownloadListModel &list, bool terminal, std::function<RowEnd(int)> endOf);
    ~ProgressReporter();
    ProgressReporter(const ProgressReporter &) = delete;
    ProgressReporter &operator=(const ProgressReporter &) = delete;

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
    // An end not shown yet: the row, and its line as it stood at the end,
    // for a row that has started again before the line is shown.
    struct Ended {
        quint64 id = 0;
        QString line;
    };
    void measure(int i, qint64 nowMs);
    QString lineFor(int i, bool withPace) const;
    QString overallLine() const;
    QString eraseLive() const;

    const DownloadListModel &m_list;
    bool m_terminal;
    std::function<RowEnd(int)> m_endOf;
    std::vector<RowState> m_seen;
    std::vector<Pace> m_pace;
    std::vector<Ended> m_ended;
    QMetaObject::Connection m_endWatch;
    QElapsedTimer m_clock;
    qint64 m_lastLogMs = 0;
    QStringList m_live; // the live lines on the terminal now
};

// Every row as "name TAB type TAB size TAB received TAB progress TAB folder
// TAB delivered TAB tries" on standard output (ColumnsOf); ends and tries
// hold each row's end and the rounds it took part in.
void printRows(const DownloadListModel &list, const std::vector<RowEnd> &ends, const QList<int> &tries);
