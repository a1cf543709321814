// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The download list's journal "downloads.journal" (see ListJournal.h): every
// row with its address, name, type, folder, referrer and state (by name). A
// journal of version 1, which held the state as a number and the sizes and
// notes after it, is still read. Rows that were not Done in the last run are offered again; restored
// they come back Waiting with their progress emptied, as if handed over anew,
// so the scheduler treats their files (and the duplicate mode) as any row's.
#include "download/core/DownloadRow.h"
#include "download/core/ListJournal.h"

class DownloadListModel;

class DownloadListJournal final : public ListJournalKeeper {
    Q_OBJECT
public:
    static constexpr int kVersion = 2;
    static QString fileName(); // "downloads.journal"

    // How many rows of the last run's journal were not finished, read
    // without touching the journal (an unreadable one counts none and is
    // left for the download window to report); for the windows that come
    // before the download window.
    static int UnfinishedInLastRun();

    // Watches the list from now on; open() reads the last run's journal.
    explicit DownloadListJournal(DownloadListModel &list, QObject *parent = nullptr);

protected:
    void writeRows(JournalWriter &out) const override;
    bool validRecord(const JournalRecord &record) const override;
    bool unfinished(const JournalRecord &record) const override;
    bool listed(const JournalRecord &record) const override;
    bool append(const JournalRecord &record) override;

private:
    // A row's record as last written. Rows that did not change since are
    // copied, not encoded again, so a write of 10 000 rows with a few
    // downloading costs little more than the copy.
    struct WrittenRow {
        quint64 id = 0;
        DownloadRow row;
        QByteArray record;
    };

    DownloadListModel &m_list;
    mutable QVector<WrittenRow> m_written; // by position in the list
};
