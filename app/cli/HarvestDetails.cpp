// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/HarvestDetails.h"

#include "app/cli/CliSupport.h"
#include "download/core/DownloadSettings.h"
#include "download/core/ReferenceStore.h"
#include "harvest/core/HtmlDocument.h"
#include "harvest/core/PageSource.h"
#include "harvest/core/ResultPageParser.h"
#include "references/core/DetailPageReader.h"
#include "references/core/ReferenceWriters.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>
#include <QTimer>

namespace {

// Reads each harvested item's detail page in turn on the application's event loop, turns what it
// says into a reference record, and at the end stores all records and, when a metadata file is
// named, writes them as CSL-JSON. run either finishes at once and returns the status, or starts
// the chain and returns -1. In that case next and arrived alternate, with one request at a time,
// each advancing m_next. The last step exits the event loop with finish's status. Every path adds
// one record to m_records per item, in item order.
enum ExitStatus { ExitOk = 0, ExitNoPage = 1, ExitBlocked = 3 };

// The most of a detail page that is read: a result page's bound.
void err(const QString &text)
{
    printMessage("harvest", text);
}

// A page that gives nothing as served but runs scripts may add its
// metadata once they run.
bool leftToScripts(const HtmlDocument &page)
{
    // True when a script element has children, that is inline script text; a script with no body
    // of its own does not count.
    for (const GumboNode *script : CollectByTag(page.root(), QStringLiteral("script"))) {
        if (script->v.element.children.length > 0)
            return true;
    }
    return false;
}

} // namespace

HarvestDetails::HarvestDetails(const HarvestJob &job, QVector<AnalysisItem> items, QObject *parent)
    : QObject(parent)
    , m_job(job)
    , m_items(std::move(items))
{
}

int HarvestDetails::run()
{
    // Without --details, or with no items, each record comes from the result page alone and the
    // status returns directly, with no event loop needed.
    if (!m_job.details || m_items.isEmpty()) {
        for (const AnalysisItem &item : m_items)
            m_records << ItemReference(item, QString());
        return finish(ExitOk);
    }
    m_network = new QNetworkAccessManager(this);
    next();
    // -1 tells the caller to run the loop; the loop's exit code then carries finish's status.
    return -1;
}

void HarvestDetails::next()
{
    if (m_next >= m_items.size()) {
        QCoreApplication::exit(finish(ExitOk));
        return;
    }
    const AnalysisItem &item = m_items.at(m_next);
    // An item without a detail address gets its record at once, with no delay or request; several
    // in a row recurse one level each.
    if (item.detailAddress.isEmpty()) {
        m_records << ItemReference(item, QString());
        ++m_next;
        next();
        return;
    }
    // Each detail page waits as a result page does: the portal counts both.
    QTimer::singleShot(m_job.delaySeconds * 1000, this, [this, address = item.detailAddress]() {
        QNetworkRequest request{QUrl(address)};
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        request.setTransferTimeout(m_job.timeoutSeconds * 1000);
        request.setRawHeader("Accept-Encoding", "identity");
        if (!m_job.userAgent.isEmpty())
            request.setRawHeader("User-Agent", m_job.userAgent.toUtf8());
        QNetworkReply *reply = m_network->get(request);
        // arrived takes m_next as the item's index, so only one request may be in flight at a
        // time.
        connect(reply, &QNetworkReply::finished, this, [this, reply]() { arrived(reply); });
    });
}

void HarvestDetails::arrived(QNetworkReply *reply)
{
    reply->deleteLater();
    const AnalysisItem &item = m_items.at(m_next);
    printDetail("harvest", StatusLineText(*reply));
    // At most kHarvestPageLimit bytes are read; a longer page is cut, not refused.
    const QByteArray bytes = reply->read(kHarvestPageLimit);
    const int http = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QString markup =
        DecodePageBytes(bytes, CharsetFromContentType(reply->header(QNetworkRequest::ContentTypeHeader).toByteArray()));
    // Checked before the error status, so an error page showing the notice still stops the chain.
    if (markup.contains(AccessBlockedNotice())) {
        err(QStringLiteral("the detail page of item %1 is the portal's verification page (\"%2\"); "
                           "the details of this and the later items are not read")
                .arg(m_next + 1)
                .arg(AccessBlockedNotice()));
        // This and every later item still get a record from their result-page fields, keeping
        // records and items one to one.
        for (; m_next < m_items.size(); ++m_next)
            m_records << ItemReference(m_items.at(m_next), QString());
        QCoreApplication::exit(finish(ExitBlocked));
        return;
    }
    // A transfer error or an HTTP status of 400 or more keeps the item's result-page fields, and
    // the run goes on with the next item.
    if (reply->error() != QNetworkReply::NoError || http >= 400) {
        err(QStringLiteral("item %1: its detail page %2 could not be read (%3); the result page's fields stand")
                .arg(m_next + 1)
                .arg(item.detailAddress, http >= 400 ? QStringLiteral("HTTP %1").arg(http) : reply->errorString()));
        m_records << ItemReference(item, QString());
    } else {
        const HtmlDocument page(markup);
        const QVector<SourcedFields> sources = ReadDetailPage(page);
        if (sources.isEmpty() && leftToScripts(page))
            printNotice("harvest",
                        QStringLiteral("item %1: its detail page %2 gives no metadata as served; its "
                                       "scripts may add it, and harvest runs no scripts "
                                       "(`litharvest --harvest --details` runs them)")
                            .arg(m_next + 1)
                            .arg(item.detailAddress));
        m_records << ItemReference(item, sources);
    }
    ++m_next;
    next();
}

int HarvestDetails::finish(int status)
{
    DownloadSettings &settings = DownloadSettings::instance();
    settings.loadListJournal();
    ReferenceStore store;
    // Recording follows the list-journal setting loaded just before.
    store.setRecording(settings.listJournal() != 0);
    QVector<ReferenceEntry> entries;
    for (const ReferenceRecord &record : m_records) {
        store.put(StoredReference{record.address(), record.csl, record.sources});
        entries << ReferenceEntry{record, {}};
    }
    if (!m_job.metadataFile.isEmpty()) {
        QSaveFile file(m_job.metadataFile);
        const QByteArray json = WriteCslJson(entries, ReferenceExportPlace{});
        // QSaveFile replaces the file only on commit, so a failed or short write leaves an earlier
        // file as it was.
        if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size() || !file.commit()) {
            err(QStringLiteral("cannot write %1: %2").arg(m_job.metadataFile, file.errorString()));
            // A write failure turns a successful run into ExitNoPage but keeps an earlier failure
            // such as ExitBlocked.
            return status == ExitOk ? ExitNoPage : status;
        }
    }
    return status;
}
