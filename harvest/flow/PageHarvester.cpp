// SPDX-License-Identifier: GPL-3.0-or-later
#include "harvest/flow/PageHarvester.h"

#include "harvest/core/AnalysisListModel.h"
#include "harvest/core/BoundedParse.h"
#include "harvest/core/ResultPageParser.h"
#include "harvest/flow/HarvestFlags.h"
#include "harvest/flow/HarvestPage.h"

#include <QPointer>

namespace {
// Whether markup takes more than kMaxResultPageBytes as UTF-8.
bool LargerThanResultPage(const QString &markup)
{
    // A UTF-16 unit takes at most three UTF-8 bytes (a surrogate pair takes four for two units),
    // so markup of no more than a third of the limit in units cannot pass it.
    if (markup.size() <= kMaxResultPageBytes / 3)
        return false; // three bytes a character at most (four for two of them)
    long long bytes = 0;
    for (const QChar c : markup) {
        const ushort u = c.unicode();
        // Each surrogate half counts 2, so a pair counts 4; for example 'a' counts 1, 'é' counts 2
        // and '中' counts 3.
        bytes += u < 0x80 ? 1 : u < 0x800 ? 2 : c.isSurrogate() ? 2 : 3;
        // Stops counting as soon as the total passes the limit.
        if (bytes > kMaxResultPageBytes)
            return true;
    }
    return false;
}
} // namespace

PageHarvester::PageHarvester(AnalysisListModel &list, HarvestPage &page, HarvestFlags &flags, QObject *parent)
    : QObject(parent)
    , m_list(list)
    , m_page(page)
    , m_flags(flags)
{
}

void PageHarvester::AddThisPage(const QString &保存路径, std::function<void()> done)
{
    QPointer<PageHarvester> self(this);
    m_page.fetchResultMarkup([self, 保存路径, done = std::move(done)](const QString &markup, const QString &address) {
        if (!self)
            return;
        // An oversized page is not parsed, and the last results are cleared so the caller's count
        // of new items and addresses takes nothing from it.
        self->m_lastTooLarge = LargerThanResultPage(markup);
        if (self->m_lastTooLarge) {
            self->m_lastNewItems = 0;
            self->m_lastItemUrls.clear();
            self->m_lastTooDeep = false;
            emit self->pageTooLarge();
            emit self->pageAdded(self->m_list.count());
            if (done)
                done();
            return;
        }
        // Spaces are removed unless a removeSpaces callback is set and returns false.
        const bool spaces = self->removeSpaces ? self->removeSpaces() : true;
        const int before = self->m_list.count();
        const ResultPageAdded added =
            AddResultPage(self->m_list, markup, address, self->m_portalBase, spaces, 保存路径);
        // New items are measured as the list's growth across AddResultPage.
        self->m_lastNewItems = self->m_list.count() - before;
        self->m_lastItemUrls = added.urls;
        self->m_lastTooDeep = added.tooDeep;
        // Only set here; MultiPageHarvest clears it when a run begins.
        if (added.accessBlocked)
            self->m_flags.accessBlocked = true;
        if (added.tooDeep)
            emit self->pageTooDeep();
        if (self->itemsFound && !added.items.isEmpty())
            self->itemsFound(added.items);
        emit self->pageAdded(self->m_list.count());
        // Runs after the last-page state is set, because MultiPageHarvest reads lastNewItems in
        // it.
        if (done)
            done();
    });
}
