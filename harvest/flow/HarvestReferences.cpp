// SPDX-License-Identifier: GPL-3.0-or-later
#include "harvest/flow/HarvestReferences.h"

#include "download/core/DocumentStore.h"
#include "download/core/DownloadSettings.h"
#include "download/core/ReferenceStore.h"
#include "harvest/core/AnalysisListModel.h"
#include "harvest/core/ResultPageParser.h"
#include "harvest/flow/HarvestFlags.h"
#include "references/core/DetailPageReader.h"
#include "references/core/ReferenceWriters.h"

#include <QPointer>
#include <QTimer>

namespace {

void put(ReferenceStore &store, const ReferenceRecord &record)
{
    store.put(StoredReference{record.address(), record.csl, record.sources});
}

} // namespace

// An empty storePath falls back to DocumentStore::defaultPath(). The store records only when the
// list-journal setting, loaded here first, is non-zero.
HarvestReferences::HarvestReferences(HarvestFlags &flags, const QString &storePath, QObject *parent)
    : QObject(parent)
    , m_flags(flags)
    , m_store(std::make_unique<ReferenceStore>(storePath.isEmpty() ? DocumentStore::defaultPath() : storePath))
{
    DownloadSettings &settings = DownloadSettings::instance();
    settings.loadListJournal();
    m_store->setRecording(settings.listJournal() != 0);
}

HarvestReferences::~HarvestReferences() = default;

void HarvestReferences::itemsHarvested(const QVector<AnalysisItem> &items)
{
    // Details are read only with a loader set and the check box on. collectDetails is asked once
    // per call, so a change of the box takes effect from the next page harvested.
    const bool details = m_loader && collectDetails && collectDetails();
    for (const AnalysisItem &item : items) {
        // A record the store has of a detail page already is not replaced by
        // the result page's alone.
        if (!m_store->find(item.url))
            put(*m_store, ItemReference(item, QString()));
        if (details && !item.detailAddress.isEmpty())
            m_queue.push_back(item);
    }
    // While a reading chain runs, new items only join its queue; a second next() would schedule
    // another read of the same queue front.
    if (!m_reading)
        next();
}

// Raising the generation makes every timer or loader callback already in flight return without
// touching the queue; drained is not emitted for a stop.
void HarvestReferences::stop()
{
    m_queue.clear();
    m_reading = false;
    ++m_generation;
}

void HarvestReferences::next()
{
    if (m_queue.empty()) {
        const bool was = m_reading;
        m_reading = false;
        if (was)
            emit drained();
        return;
    }
    m_reading = true;
    const int generation = m_generation;
    // A negative delay counts as zero. The pause comes before each page, so with a delay of 3 the
    // first detail page is asked for 3 s after the items arrive, and each later one 3 s after the
    // previous answer.
    const int delay = delaySeconds ? qMax(0, delaySeconds()) : 0;
    // The QPointer and generation checks guard both the timer and the loader's answer, which may
    // come after the object is destroyed or after stop().
    QPointer<HarvestReferences> self(this);
    QTimer::singleShot(delay * 1000, this, [self, generation] {
        if (!self || generation != self->m_generation || self->m_queue.empty())
            return;
        const AnalysisItem item = self->m_queue.front();
        self->m_loader(item.detailAddress, [self, generation, item](const QString &markup) {
            if (!self || generation != self->m_generation)
                return;
            // The verification page is not stored; stop() clears the queue, so this item and all
            // later ones go unread.
            if (markup.contains(AccessBlockedNotice())) {
                self->m_flags.accessBlocked = true;
                self->stop();
                emit self->verificationPage();
                return;
            }
            // The item leaves the queue only after its record is stored, so the queue front is
            // always the page being read; an empty markup stores the record again from the result
            // page alone.
            put(*self->m_store, ItemReference(item, markup));
            self->m_queue.pop_front();
            emit self->detailRead(item.url);
            self->next();
        });
    });
}

QByteArray HarvestReferences::exportList(const AnalysisListModel &list, int format, const QString &stylePath,
                                         QString &error) const
{
    QVector<ReferenceEntry> entries;
    for (int i = 0; i < list.count(); ++i) {
        const AnalysisItem &item = list.at(i);
        ReferenceEntry entry;
        // A stored record, which may hold detail-page metadata, wins over one built anew from the
        // list item; entries keep the list's order.
        if (const auto stored = m_store->find(item.url)) {
            entry.record.csl = stored->csl;
            entry.record.sources = stored->sources;
        } else {
            entry.record = ItemReference(item, QString());
        }
        entries << entry;
    }
    QByteArray out;
    // The integer format is cast to ReferenceFormat; on a writer failure the answer is empty and
    // error holds what WriteReferences put there.
    if (!WriteReferences(ReferenceFormat(format), entries, ReferenceExportPlace{}, stylePath, out, error))
        return QByteArray();
    return out;
}
