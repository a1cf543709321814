// SPDX-License-Identifier: GPL-3.0-or-later
#include "download/core/DownloadListJournal.h"

#include "download/core/DownloadListModel.h"

#include <climits>

namespace {

enum Field { Address, Name, Type, Folder, Referrer, State, Size, SizeNote, Received, Percent, ProgressNote, FieldCount };

bool isNumber(const QString &text, qint64 lowest, qint64 highest)
{
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    return ok && n >= lowest && n <= highest;
}

} // namespace

QString DownloadListJournal::fileName()
{
    return QStringLiteral("downloads.journal");
}

DownloadListJournal::DownloadListJournal(DownloadListModel &list, QObject *parent)
    : ListJournalKeeper(QStringLiteral("下载列表"), fileName(), QByteArrayLiteral("downloads"), kVersion,
                        FieldCount, parent)
    , m_list(list)
{
    // Field changes reach the views in batches (at most every 100 ms); so
    // they reach the journal.
    connect(&list, &QAbstractItemModel::dataChanged, this, &DownloadListJournal::listChanged);
    connect(&list, &QAbstractItemModel::rowsInserted, this, &DownloadListJournal::listChanged);
    connect(&list, &QAbstractItemModel::rowsRemoved, this, &DownloadListJournal::listChanged);
    connect(&list, &QAbstractItemModel::modelReset, this, &DownloadListJournal::listChanged);
    connect(&list, &QAbstractItemModel::layoutChanged, this, &DownloadListJournal::listChanged);
    connect(&list, &DownloadListModel::rowEnded, this, &DownloadListJournal::rowEnded);
}

void DownloadListJournal::writeRows(JournalWriter &out) const
{
    for (int i = 0; i < m_list.count(); ++i) {
        const DownloadRow &row = m_list.at(i);
        out.field(row.address);
        out.field(row.name);
        out.field(row.type);
        out.field(row.folder);
        out.field(row.referrer);
        out.field(int(row.state));
        out.field(row.size);
        out.field(int(row.sizeNote));
        out.field(row.received);
        out.field(row.percent);
        out.field(int(row.progressNote));
        out.endRecord();
    }
}

bool DownloadListJournal::validRecord(const JournalRecord &r) const
{
    const qint64 lastNote = int(RowNote::EndUnconfirmed);
    return !r[Address].isEmpty() && isNumber(r[State], 1, 4) && isNumber(r[Size], -1, LLONG_MAX)
           && isNumber(r[SizeNote], 0, lastNote) && isNumber(r[Received], -1, LLONG_MAX)
           && isNumber(r[Percent], -1, LLONG_MAX) && isNumber(r[ProgressNote], 0, lastNote);
}

bool DownloadListJournal::unfinished(const JournalRecord &record) const
{
    return record[State].toInt() != int(RowState::Done);
}

bool DownloadListJournal::listed(const JournalRecord &record) const
{
    return m_list.indexOfAddress(record[Address]) >= 0;
}

bool DownloadListJournal::append(const JournalRecord &r)
{
    return m_list.addRow(r[Address], r[Name], r[Type], r[Folder], r[Referrer]);
}
