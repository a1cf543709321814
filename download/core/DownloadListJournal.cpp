// SPDX-License-Identifier: GPL-3.0-or-later
#include "download/core/DownloadListJournal.h"

#include "download/core/DownloadListModel.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <climits>

namespace {

enum Field { Address, Name, Type, Folder, Referrer, State, Size, SizeNote, Received, Percent, ProgressNote, FieldCount };

bool isNumber(const QString &text, qint64 lowest, qint64 highest)
{
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    return ok && n >= lowest && n <= highest;
}

// The very same text: the cached copy holds the row's string, so a string
// changed since has been copied away from it. (A field set again to an equal
// text counts as changed; literals and empty strings, which isSharedWith
// never calls shared, compare by their data.)
bool same(const QString &a, const QString &b)
{
    return a.constData() == b.constData() && a.size() == b.size();
}

// The same texts and the same values.
bool unchanged(const DownloadRow &a, const DownloadRow &b)
{
    return same(a.address, b.address) && same(a.name, b.name) && same(a.type, b.type) && same(a.folder, b.folder)
           && same(a.referrer, b.referrer) && a.state == b.state
           && a.size == b.size && a.sizeNote == b.sizeNote && a.received == b.received && a.percent == b.percent
           && a.progressNote == b.progressNote;
}

} // namespace

QString DownloadListJournal::fileName()
{
    return QStringLiteral("downloads.journal");
}

int DownloadListJournal::UnfinishedInLastRun()
{
    // A journal is far smaller than this; a bigger file is not read here.
    constexpr qint64 kMostBytes = 256LL * 1024 * 1024;
    QFile in(ListJournal(fileName(), QByteArrayLiteral("downloads"), kVersion, FieldCount).path());
    if (!QFileInfo(in.fileName()).isFile() || !in.open(QIODevice::ReadOnly) || in.size() > kMostBytes)
        return 0;
    const JournalContents contents = ParseJournal(in.readAll(), QByteArrayLiteral("downloads"), kVersion, FieldCount);
    if (contents.outcome != JournalContents::Read)
        return 0;
    return int(std::count_if(contents.records.begin(), contents.records.end(), [](const JournalRecord &record) {
        return record.size() > State && record[State].toInt() != int(RowState::Done);
    }));
}

DownloadListJournal::DownloadListJournal(DownloadListModel &list, QObject *parent)
    : ListJournalKeeper(QStringLiteral("下载列表"), fileName(), QByteArrayLiteral("downloads"), kVersion,
                        FieldCount, parent)
    , m_list(list)
{
    // Field changes reach the views in batches (at most every 100 ms); so
    // they reach the journal.
    watchModel(list);
    connect(&list, &DownloadListModel::rowEnded, this, &DownloadListJournal::rowEnded);
}

void DownloadListJournal::writeRows(JournalWriter &out) const
{
    QVector<WrittenRow> written(m_list.count());
    for (int i = 0; i < m_list.count(); ++i) {
        const DownloadRow &row = m_list.at(i);
        WrittenRow &now = written[i];
        now.id = m_list.idAt(i);
        if (i < m_written.size() && m_written[i].id == now.id && unchanged(m_written[i].row, row)) {
            now = std::move(m_written[i]);
            out.appendRecord(now.record);
            continue;
        }
        const qsizetype start = out.position();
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
        now.row = row;
        now.record = out.recordsFrom(start);
    }
    m_written = std::move(written);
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
