// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The reference files a batch is exported as: RIS, BibTeX, BibLaTeX and
// CSL-JSON, written the way reference managers read them (Zotero's and
// JabRef's importers, bibutils, pandoc), each record with the downloaded
// files attached. The GB/T 7714 list is GbtRenderer's.
#include "references/core/ReferenceRecord.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

enum class ReferenceFormat { Ris, BibTeX, BibLaTeX, CslJson, Gbt7714 };

// "ris", "bibtex", "biblatex", "csljson", "gbt7714" (the command line's
// words); false for another word.
bool ReferenceFormatFromName(const QString &name, ReferenceFormat &format);
// The file name suffix: "ris", "bib", "bib", "json", "txt".
QString ReferenceFormatSuffix(ReferenceFormat format);

// One record to write, with the files of its document (absolute paths).
struct ReferenceEntry {
    ReferenceRecord record;
    QStringList files;
};

struct ReferenceExportPlace {
    QString folder;       // the export file's folder (absolute); empty: standard output
    bool relative = true; // a file below the folder named relative to it
};

// The path written for an attached file: relative to the export's folder
// ("/"-separated, never percent-encoded) when relative is asked for and the
// file lies below that folder; else absolute. A reader that follows
// Zotero's rule (absolute, else relative to the export file's folder) finds
// it either way.
QString AttachmentPath(const QString &file, const ReferenceExportPlace &place);

// RIS, UTF-8 with CRLF line ends: TY from the type (JOUR, BOOK, THES, CONF,
// GEN ...), TI, one AU per author, T2, PY/DA, VL, IS, SP/EP, SN, DO, UR, AB,
// one KW per keyword, LA, PB, CY, M3 (a thesis's degree), one L1 per file,
// ER.
QByteArray WriteRis(const QVector<ReferenceEntry> &entries, const ReferenceExportPlace &place);
// BibTeX (biblatex false) or BibLaTeX, UTF-8: keys are the records' ids,
// values braced with their specials escaped, `file = {title:path:mime;...}`.
QByteArray WriteBibTeX(const QVector<ReferenceEntry> &entries, const ReferenceExportPlace &place, bool biblatex);
// The records as CSL-JSON, an array; the files' paths under
// custom.attachments, where each field came from under custom.sources.
QByteArray WriteCslJson(const QVector<ReferenceEntry> &entries, const ReferenceExportPlace &place);

// The Content-Type of a file by its type ("pdf" -> application/pdf, "caj"
// -> application/caj ...), application/octet-stream for one unknown.
QString AttachmentMime(const QString &file);

// The records as the format writes them; GB/T 7714 as numbered lines in
// UTF-8 (CRLF), rendered with the style file (empty: the default). False
// with error set when the GB/T list cannot be rendered.
bool WriteReferences(ReferenceFormat format, const QVector<ReferenceEntry> &entries, const ReferenceExportPlace &place,
                     const QString &stylePath, QByteArray &out, QString &error);
