// SPDX-License-Identifier: GPL-3.0-or-later
#include "harvest/flow/AnalysisListJournal.h"

#include "download/core/StoredFields.h"
#include "harvest/core/AnalysisListModel.h"

#include <optional>

// These names are what the journal stores for a status, and what StoredEnum reads back.
template <> struct StoredNames<AnalysisStatus> {
    static constexpr NamedValue<AnalysisStatus> values[] = {{AnalysisStatus::NotAnalysed, "NotAnalysed"},
                                                            {AnalysisStatus::Success, "Success"},
                                                            {AnalysisStatus::Failed, "Failed"}};
};

namespace {

// An item's fields in the journal, for writing and for reading.
template <typename Archive, typename Item> void Fields(Archive &a, Item &item)
{
    // The writer and the reader share this one list. Field order here must match the Field enum,
    // which indexes raw records.
    a.field("title", item.title);
    a.field("url", item.url);
    a.field("referrer", item.referrer);
    a.field("type", item.type);
    a.field("folder", item.folder);
    a.field("site-type", item.网站类型);
    a.field("status", item.status);
}

// FieldCount (7) is also the record width passed to the journal for both versions.
enum Field { Title, Url, Referrer, Type, Folder, SiteType, Status, FieldCount };

// Version 1 wrote the status as a number; the fields were the same.
bool upgradeVersion1(JournalRecord &r)
{
    bool isNumber = false;
    // A version-1 record is upgraded only when its status is a number and StoredEnum accepts it;
    // it is then rewritten by name, as version 2 stores it.
    r[Status].toInt(&isNumber);
    const std::optional<AnalysisStatus> status = StoredEnum<AnalysisStatus>(r[Status]);
    if (!isNumber || !status)
        return false;
    r[Status] = StoredName(*status);
    return true;
}

// A record's item; nothing when a field is missing or unsound.
std::optional<AnalysisItem> readItem(const JournalRecord &record)
{
    AnalysisItem item;
    JournalFieldReader in(record);
    Fields(in, item);
    // A record without an address is refused, since listed() matches records to rows by address.
    if (!in.ok() || item.url.isEmpty())
        return std::nullopt;
    return item;
}

bool notHandedOver(const JournalRecord &record)
{
    // A missing or unknown status is not Success, so such a record counts as not handed over.
    return StoredEnum<AnalysisStatus>(record.value(Status)) != AnalysisStatus::Success;
}

} // namespace

QString AnalysisListJournal::fileName()
{
    return QStringLiteral("analysis.journal");
}

int AnalysisListJournal::UnfinishedInLastRun()
{
    // Opens a separate reader on the same file and upgrade rule, only to count records.
    return ListJournal(fileName(), QByteArrayLiteral("analysis"), kVersion, FieldCount,
                       {1, FieldCount, upgradeVersion1})
        .countRecords(notHandedOver);
}

AnalysisListJournal::AnalysisListJournal(AnalysisListModel &list, QObject *parent)
    : ListJournalKeeper(QStringLiteral("分析列表"), fileName(), QByteArrayLiteral("analysis"), kVersion, FieldCount,
                        parent, {1, FieldCount, upgradeVersion1})
    , m_list(list)
{
    // Watching starts only after m_list is bound.
    watchModel(list);
}

void AnalysisListJournal::writeRows(JournalWriter &out) const
{
    JournalFieldWriter fields(out);
    for (int i = 0; i < m_list.count(); ++i) {
        Fields(fields, m_list.at(i));
        out.endRecord();
    }
}

bool AnalysisListJournal::validRecord(const JournalRecord &record) const
{
    return readItem(record).has_value();
}

bool AnalysisListJournal::unfinished(const JournalRecord &record) const
{
    return notHandedOver(record);
}

bool AnalysisListJournal::listed(const JournalRecord &record) const
{
    // Compares only the address, so a record whose address is already in the list is treated as
    // listed.
    return m_list.indexOfUrl(record[Url]) >= 0;
}

bool AnalysisListJournal::append(const JournalRecord &record)
{
    const std::optional<AnalysisItem> item = readItem(record);
    // When 加入LV1 declines the item, the record is not restored.
    if (!item || !m_list.加入LV1(item->title, item->url, item->referrer, item->type, item->folder, item->网站类型))
        return false;
    // The status is set on the last row, where this code expects 加入LV1 to have placed the new
    // item.
    m_list.setStatus(m_list.count() - 1, item->status);
    return true;
}
