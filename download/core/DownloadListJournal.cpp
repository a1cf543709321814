// SPDX-License-Identifier: GPL-3.0-or-later
#include "download/core/DownloadListJournal.h"

#include "download/core/DownloadListModel.h"
#include "download/core/StoredFields.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <climits>
#include <optional>

namespace {

// A row's fields in the journal, for writing and for reading. Its sizes and
// progress are not kept: a restored row comes back Waiting with its progress
// emptied.
template <typename Archive, typename Row> void Fields(Archive &a, Row &row)
{
    a.field("address", row.address);
    a.field("name", row.name);
    a.field("type", row.type);
    a.field("folder", row.folder);
    a.field("referrer", row.referrer);
    a.field("state", row.state);
}

enum Field { Address, Name, Type, Folder, Referrer, State, FieldCount };

// Version 1 wrote the state as a number and the sizes and notes after it.
enum Version1Field { V1Size = FieldCount, V1SizeNote, V1Received, V1Percent, V1ProgressNote, V1FieldCount };

bool isNumber(const QString &text, qint64 lowest, qint64 highest)
{
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    return ok && n >= lowest && n <= highest;
}

// A version 1 record as this version writes it: its fields checked as that
// version did, the state by name, the sizes and notes dropped.
bool upgradeVersion1(JournalRecord &r)
{
    const qint64 lastNote = int(RowNote::EndUnconfirmed);
    const std::optional<RowState> state = StoredEnum<RowState>(r[State]);
    if (!state || !isNumber(r[State], 1, 4) || !isNumber(r[V1Size], -1, LLONG_MAX)
        || !isNumber(r[V1SizeNote], 0, lastNote) || !isNumber(r[V1Received], -1, LLONG_MAX)
        || !isNumber(r[V1Percent], -1, LLONG_MAX) || !isNumber(r[V1ProgressNote], 0, lastNote))
        return false;
    r.resize(FieldCount);
    r[State] = StoredName(*state);
    return true;
}

OlderJournal version1()
{
    return {1, V1FieldCount, upgradeVersion1};
}

// A record's row; nothing when a field is missing or unsound.
std::optional<DownloadRow> readRow(const JournalRecord &record)
{
    DownloadRow row;
    JournalFieldReader in(record);
    Fields(in, row);
    if (!in.ok() || row.address.isEmpty())
        return std::nullopt;
    return row;
}

// The very same text: the cached copy holds the row's string, so a string
// changed since has been copied away from it. (A field set again to an equal
// text counts as changed; literals and empty strings, which isSharedWith
// never calls shared, compare by their data.)
bool same(const QString &a, const QString &b)
{
    return a.constData() == b.constData() && a.size() == b.size();
}

// The same texts and the same state: the same record.
bool unchanged(const DownloadRow &a, const DownloadRow &b)
{
    return same(a.address, b.address) && same(a.name, b.name) && same(a.type, b.type) && same(a.folder, b.folder)
        && same(a.referrer, b.referrer) && a.state == b.state;
}

bool finished(const JournalRecord &record)
{
    return StoredEnum<RowState>(record.value(State)) == RowState::Done;
}

} // namespace

QString DownloadListJournal::fileName()
{
    return QStringLiteral("downloads.journal");
}

int DownloadListJournal::UnfinishedInLastRun()
{
    return ListJournal(fileName(), QByteArrayLiteral("downloads"), kVersion, FieldCount, version1())
        .countRecords([](const JournalRecord &record) { return !finished(record); });
}

DownloadListJournal::DownloadListJournal(DownloadListModel &list, QObject *parent)
    : ListJournalKeeper(QStringLiteral("下载列表"), fileName(), QByteArrayLiteral("downloads"), kVersion, FieldCount,
                        parent, version1())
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
        JournalFieldWriter fields(out);
        Fields(fields, row);
        out.endRecord();
        now.row = row;
        now.record = out.recordsFrom(start);
    }
    m_written = std::move(written);
}

bool DownloadListJournal::validRecord(const JournalRecord &record) const
{
    return readRow(record).has_value();
}

bool DownloadListJournal::unfinished(const JournalRecord &record) const
{
    return !finished(record);
}

bool DownloadListJournal::listed(const JournalRecord &record) const
{
    return m_list.indexOfAddress(record[Address]) >= 0;
}

bool DownloadListJournal::append(const JournalRecord &record)
{
    const std::optional<DownloadRow> row = readRow(record);
    return row && m_list.addRow(row->address, row->name, row->type, row->folder, row->referrer);
}
