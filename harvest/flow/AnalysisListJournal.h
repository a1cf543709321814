// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The analysis list's journal "analysis.journal" (see ListJournal.h): every
// item with its title, address, referrer, type, folder, site type and status
// (by name; a journal of version 1, with the status as a number, is still
// read).
// Items not handed over in the last run ("成功") are offered again; restored
// they keep their status, so "分析失败项" finds the failed ones as before.
#include "download/core/ListJournal.h"

class AnalysisListModel;

class AnalysisListJournal final : public ListJournalKeeper {
    Q_OBJECT
public:
    static constexpr int kVersion = 2;
    static QString fileName(); // "analysis.journal"

    // How many items of the last run's journal were not handed over, read
    // without touching the journal; for the cover, which comes before the
    // harvesting window.
    static int UnfinishedInLastRun();

    // Watches the list from now on; open() reads the last run's journal.
    explicit AnalysisListJournal(AnalysisListModel &list, QObject *parent = nullptr);

protected:
    void writeRows(JournalWriter &out) const override;
    bool validRecord(const JournalRecord &record) const override;
    bool unfinished(const JournalRecord &record) const override;
    bool listed(const JournalRecord &record) const override;
    bool append(const JournalRecord &record) override;

private:
    AnalysisListModel &m_list;
};
