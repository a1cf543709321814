// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The GB/T 7714 reference list: the records rendered by citeproc-js (the
// CSL processor Zotero uses, one JavaScript file) in Qt's QJSEngine, with a
// CSL style file, by default Debian's GB/T 7714-2015 numeric style, and the
// zh-CN and en-US locales. A style that carries its bilingual layout
// commented out (`<layout locale="en">`, as the 2015 styles do) has it
// switched on, so Chinese entries say "等" and foreign ones "et al.".
//
// The script is loaded by the first render and kept for the renderer's
// life: one renderer per export, never one at start-up. A QJSEngine belongs
// to the thread that made it: a renderer is used on one thread.
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

class QJSEngine;

class GbtRenderer final {
public:
    // stylePath empty: DefaultStylePath().
    explicit GbtRenderer(const QString &stylePath = QString());
    ~GbtRenderer();
    GbtRenderer(const GbtRenderer &) = delete;
    GbtRenderer &operator=(const GbtRenderer &) = delete;

    // The numbered lines ("[1] 张伟, 李娜, 王强, 等. ..."), one per record in
    // the order given; empty with error set when the script, the style or a
    // locale cannot be read or citeproc-js refuses them.
    QStringList render(const QVector<QJsonObject> &records, QString *error = nullptr);

    // Debian's china-national-standard-gb-t-7714-2015-numeric.csl.
    static QString DefaultStylePath();
    // Where citeproc_commonjs.js is: beside the installed program's data
    // (share/litharvest/citeproc/), else where the build found it.
    static QString CiteprocPath();
    // The folder of the CSL locale files (locales-zh-CN.xml ...).
    static QString LocalesFolder();
    // The style text with a commented-out `<layout locale=...>` switched on.
    static QString WithBilingualLayout(const QString &style);

private:
    bool load(QString *error);

    QString m_stylePath;
    std::unique_ptr<QJSEngine> m_engine;
};
