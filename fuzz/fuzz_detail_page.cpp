// SPDX-License-Identifier: GPL-3.0-or-later
// A detail page's metadata (Highwire, JSON-LD, COinS, Dublin Core) and the
// record made of it, on any markup a portal sends.
#include "fuzz/FuzzSupport.h"
#include "references/core/DetailPageReader.h"
#include "references/core/ReferenceWriters.h"

#include <QJsonArray>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString markup = QString::fromUtf8(fuzz::bytes(data, size));
    AnalysisItem item;
    item.url = QStringLiteral("http://127.0.0.1:8642/download?id=1&kind=pdf");
    item.title = QStringLiteral("题名");
    item.info = markup.left(200);
    const ReferenceRecord record = ItemReference(item, markup);
    // The record is keyed by the item's address, whatever the page says.
    fuzz::require(record.csl.value(QStringLiteral("id")).toString() == ReferenceId(item.url), "the address's id",
                  record.csl.value(QStringLiteral("id")).toString());
    fuzz::require(record.address() == item.url, "the item's address", record.address());
    // Every text of the record is one line: the writers put each on a line.
    for (auto it = record.csl.constBegin(); it != record.csl.constEnd(); ++it) {
        if (it.value().isString())
            fuzz::require(!it.value().toString().contains(u'\n') && !it.value().toString().contains(u'\r'), "one line",
                          it.key());
    }
    for (const QJsonValue &name : record.csl.value(QStringLiteral("author")).toArray())
        fuzz::require(!NameText(name.toObject()).isEmpty(), "no empty name", item.url);
    // A RIS record is lines of tags, and ends with ER.
    const QString ris = QString::fromUtf8(WriteRis({ReferenceEntry{record, {}}}, ReferenceExportPlace{}));
    for (const QString &line : ris.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        fuzz::require(line.size() >= 6 && line.mid(2, 4) == u"  - ", "a tag line", line);
    fuzz::require(ris.endsWith(QStringLiteral("ER  - \r\n\r\n")), "ends with ER", ris.right(20));
    return 0;
}
