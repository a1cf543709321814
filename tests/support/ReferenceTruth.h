// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The sample portal's catalogue.json as the truth a reference record is held against:
// every field the record has must be the catalogue's, and every field the item's detail
// page can carry must be there. What a kind of detail page cannot carry (Highwire has no
// place, COinS no keywords, Dublin Core little beyond title, names and date, and a page
// read without its scripts or without metadata only what the result page shows) is left
// out of the comparison.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace ReferenceTruth {

// detail: custom.detail of the catalogue; scripts: the page's scripts ran.
inline QStringList Unknowable(const QString &detail, bool scripts)
{
    if (detail == u"none" || (detail == u"scripted" && !scripts))
        return {QStringLiteral("volume"),  QStringLiteral("issue"), QStringLiteral("page"),
                QStringLiteral("ISSN"),    QStringLiteral("ISBN"),  QStringLiteral("publisher-place"),
                QStringLiteral("genre"),   QStringLiteral("DOI"),   QStringLiteral("keyword"),
                QStringLiteral("abstract")};
    if (detail == u"coins")
        return {QStringLiteral("keyword"), QStringLiteral("abstract")};
    if (detail == u"dc")
        return {QStringLiteral("volume"), QStringLiteral("issue"), QStringLiteral("page"),
                QStringLiteral("ISSN"),   QStringLiteral("ISBN"),  QStringLiteral("publisher-place"),
                QStringLiteral("genre")};
    return {QStringLiteral("publisher-place")};
}

// Empty when the record holds what the truth says; else what differs.
inline QString Differences(const QJsonObject &record, const QJsonObject &truth, bool scripts)
{
    const QString detail = truth.value(QStringLiteral("custom")).toObject().value(QStringLiteral("detail")).toString();
    const QStringList missing = Unknowable(detail, scripts);
    const bool pageOnly = missing.contains(QStringLiteral("DOI"));
    QStringList out;
    for (auto it = truth.constBegin(); it != truth.constEnd(); ++it) {
        const QString key = it.key();
        if (key == u"id" || key == u"custom" || missing.contains(key))
            continue;
        QJsonValue want = it.value();
        if (key == u"issued" && pageOnly) // the result page gives the year alone
            want = QJsonObject{
                {QStringLiteral("date-parts"),
                 QJsonArray{
                     QJsonArray{want.toObject().value(QStringLiteral("date-parts")).toArray().at(0).toArray().at(0)}}}};
        if (record.value(key) != want)
            out << key + QStringLiteral(": ")
                    + QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("got"), record.value(key)},
                                                                  {QStringLiteral("want"), want}})
                                            .toJson(QJsonDocument::Compact));
    }
    for (const QString &key : missing) {
        if (record.contains(key))
            out << key + QStringLiteral(": not on this kind of page, yet in the record");
    }
    return out.join(QStringLiteral("; "));
}

} // namespace ReferenceTruth
