// SPDX-License-Identifier: GPL-3.0-or-later
#include "references/core/PdfInfoReader.h"

#include <QFile>
#include <QRegularExpression>

#include <poppler-qt6.h>

namespace {

// Semicolons split first, and commas only when no semicolon was found and the text holds CJK. So
// "Smith, John; Brown, Mary" gives two names, "张伟，李娜" gives two, and "Smith, John" stays one name.
QStringList splitNames(const QString &text)
{
    // "张伟;李娜", "张伟，李娜", "Smith, John; Brown, Mary": semicolons part
    // names first; commas only part CJK names (a Latin "Family, Given" keeps
    // its comma).
    static const QRegularExpression semicolons(QStringLiteral("[;；]"));
    static const QRegularExpression commas(QStringLiteral("[,，、]"));
    QStringList parts = text.split(semicolons);
    if (parts.size() == 1 && HasCjk(text))
        parts = text.split(commas);
    QStringList out;
    for (const QString &p : parts) {
        const QString name = OneLine(p);
        if (!name.isEmpty())
            out << name;
    }
    return out;
}

void quiet(const QString &, const QVariant &) { }

} // namespace

ReferenceFields ReadPdfInfo(const QString &path)
{
    ReferenceFields f;
    QFile file(path);
    // A file whose first five bytes are not "%PDF-" is never handed to poppler, so a CAJ, KDH or
    // NH download returns the empty fields at once.
    if (!file.open(QIODevice::ReadOnly) || file.read(5) != "%PDF-")
        return f;
    file.close();
    // Poppler's error messages go to quiet, which drops them.
    Poppler::setDebugErrorFunction(quiet, QVariant());
    const std::unique_ptr<Poppler::Document> document = Poppler::Document::load(path);
    if (!document || document->isLocked())
        return f;
    f.title = OneLine(document->info(QStringLiteral("Title")));
    f.authors = splitNames(document->info(QStringLiteral("Author")));
    f.abstract = OneLine(document->info(QStringLiteral("Subject")));
    static const QRegularExpression separators(QStringLiteral("[;；,，、]"));
    // Keywords split at Latin commas as well, unlike author names.
    for (const QString &k : document->info(QStringLiteral("Keywords")).split(separators)) {
        const QString word = OneLine(k);
        if (!word.isEmpty())
            f.keywords << word;
    }
    return f;
}
