// SPDX-License-Identifier: GPL-3.0-or-later
#include "references/export/ReferenceBatch.h"

#include "download/core/DocumentStore.h"
#include "download/core/DownloadRow.h"
#include "download/core/ReferenceStore.h"
#include "references/core/PdfInfoReader.h"

#include <QFileInfo>
#include <QSet>

namespace {

// The fields a PDF's Info dictionary gives that the record lacks.
void fillFromPdf(ReferenceRecord &record, const QString &file)
{
    // Without any Info fields there is nothing to fill, so the record is left as it was.
    const ReferenceFields info = ReadPdfInfo(file);
    if (info.isEmpty())
        return;
    // The PDF's fields are built into a separate record under the same address, so they are turned
    // into CSL keys the same way harvested fields are. Only its csl map is read.
    const ReferenceRecord pdf = BuildReferenceRecord(record.address(), QString(), {{MetadataSource::PdfInfo, info}});
    for (auto it = pdf.csl.constBegin(); it != pdf.csl.constEnd(); ++it) {
        // The builder sets id, type, URL and language on its own, so those are never taken from
        // the PDF. Any key the record already has also wins, so Info fields only fill gaps.
        if (it.key() == u"id" || it.key() == u"type" || it.key() == u"URL" || it.key() == u"language"
            || record.csl.contains(it.key()))
            continue;
        record.csl.insert(it.key(), it.value());
        // Each key that is filled is marked as PdfInfo, so the record's sources show where the
        // value came from.
        record.sources.insert(it.key(), MetadataSourceName(MetadataSource::PdfInfo));
    }
}

} // namespace

QString RecordedFile(const DocumentStore &documents, const QString &address, const QString &folder)
{
    // The lookup uses both address and folder, so the same address saved into two folders gives
    // two different documents.
    const auto document = documents.find(address, folder);
    // A web page that came instead of the document is no copy of it.
    if (!document || IsWebPageType(document->type))
        return QString();
    const QString path = document->filePath();
    const QFileInfo info(path);
    // The size check runs before any hashing. A file that was replaced or truncated fails here
    // without being read.
    if (!info.isFile() || info.size() != document->size)
        return QString();
    // The hash is compared only when one was recorded. With an empty recorded hash, the size check
    // alone decides.
    if (!document->sha256.isEmpty() && FileSha256(path) != document->sha256)
        return QString();
    return path;
}

BatchReferences GatherReferences(const QVector<BatchItem> &items, const ReferenceStore &references,
                                 const DocumentStore *documents)
{
    BatchReferences batch;
    // Repeated addresses are skipped entirely and count as neither attached nor missing. For
    // example, rows A, B, A give two entries.
    QSet<QString> seen;
    for (const BatchItem &item : items) {
        if (item.address.isEmpty() || seen.contains(item.address))
            continue;
        seen.insert(item.address);
        ReferenceEntry entry;
        // Only csl and sources are taken from the stored record.
        if (const auto stored = references.find(item.address)) {
            entry.record.csl = stored->csl;
            entry.record.sources = stored->sources;
        } else {
            // Nothing was harvested of it: the row's name is what is known.
            ReferenceFields named;
            named.title = item.title;
            entry.record = BuildReferenceRecord(item.address, QString(), {{MetadataSource::ResultPage, named}});
        }
        // With no DocumentStore (as for the clipboard), or a row that is not done, every record
        // counts as missing.
        const QString file = item.done && documents ? RecordedFile(*documents, item.address, item.folder) : QString();
        if (file.isEmpty()) {
            ++batch.missing;
        } else {
            entry.files << file;
            ++batch.attached;
            // The suffix test ignores case, so "PDF" also gets its Info read.
            if (QFileInfo(file).suffix().compare(QStringLiteral("pdf"), Qt::CaseInsensitive) == 0)
                fillFromPdf(entry.record, file);
        }
        batch.entries << entry;
    }
    return batch;
}
