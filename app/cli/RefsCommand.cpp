// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/RefsCommand.h"

#include "app/cli/CliSupport.h"
#include "app/cli/CommandLine.h"
#include "download/core/DocumentStore.h"
#include "download/core/DownloadRow.h"
#include "download/core/DownloadSettings.h"
#include "download/core/ListLine.h"
#include "download/core/ReferenceStore.h"
#include "references/export/ReferenceBatch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>

// Printed unchanged to standard output by --help, so the options and exit statuses it lists must
// be kept in step with the options table and ExitStatus in this file.
const char kRefsHelp[] = "usage: litharvest-cli refs [--folder DIR | --list FILE] [--format FORMAT]\n"
                         "                           [--style FILE.csl] [--paths relative|absolute]\n"
                         "                           [-o FILE] [--quiet|--verbose]\n"
                         "\n"
                         "Writes the references of a batch: the record harvest kept of each item\n"
                         "(what its result page and, with harvest --details, its detail page said),\n"
                         "with the file download fetched for it attached. A file is attached when\n"
                         "the record of fetched documents names it for the item's address and\n"
                         "folder and it is still the same file (size and SHA-256); a PDF's own Info\n"
                         "dictionary fills the fields the record lacks.\n"
                         "\n"
                         "  -d, -P, --folder DIR\n"
                         "                 the items fetched into DIR (default: every item harvest\n"
                         "                 recorded, without files).\n"
                         "  --list FILE    the items of a list such as harvest prints and download\n"
                         "                 reads (\"-\": standard input), each with its folder.\n"
                         "  --format FORMAT\n"
                         "                 ris (default; UTF-8, CRLF, one L1 per file), bibtex,\n"
                         "                 biblatex (`file = {name:path:mime}`), csljson (the\n"
                         "                 records, files under custom.attachments) or gbt7714 (a\n"
                         "                 numbered GB/T 7714 reference list, rendered by citeproc-js).\n"
                         "  --style FILE.csl\n"
                         "                 the CSL style of gbt7714 (default: the download window's\n"
                         "                 \"参考文献样式文件\", else Debian's GB/T 7714-2015 numeric\n"
                         "                 style, its bilingual layout switched on).\n"
                         "  --paths relative|absolute\n"
                         "                 files below the output file's folder (standard output:\n"
                         "                 the working folder) are named relative to it (default),\n"
                         "                 or every file by its absolute path.\n"
                         "  -o, --output FILE\n"
                         "                 write FILE (replaced whole) instead of standard output.\n"
                         "  -q, --quiet    say nothing on standard error but the errors.\n"
                         "  -v, --verbose  also each record without its file, and why.\n"
                         "  --user-agent TEXT\n"
                         "                 accepted as every command accepts it; refs fetches nothing.\n"
                         "  -h, --help     show this help and exit.\n"
                         "  --version      show the program version and exit.\n"
                         "\n"
                         "Standard error ends with \"N records, M attachments, K without attachment\".\n"
                         "\n"
                         "Exit status: 0 the references were written; 1 nothing could be read (no\n"
                         "record, an unreadable list) or the output could not be written; 2 a wrong\n"
                         "command line.\n";

namespace {

// These are the process exit statuses runRefsCommand returns. 1 covers an empty item set as well
// as a failed read or write; 2 is only for a command line that the parser or the checks after it
// reject.
enum ExitStatus { ExitOk = 0, ExitNothing = 1, ExitUsage = 2 };

// Every message goes through printMessage with refs as its prefix.
void err(const QString &text)
{
    printMessage("refs", text);
}

// Appends one item per line of the list file, or of standard input when path is "-". It returns
// false after printing the reason when the file cannot be opened or a line cannot be parsed. Items
// are appended only after the whole file parsed, so a failing list adds none.
bool readList(const QString &path, QVector<BatchItem> &items)
{
    QFile file;
    // The comma operator sets the file name before opening it, so a named file and standard input
    // share one QFile and one error path.
    const bool opened =
        path == u"-" ? file.open(stdin, QIODevice::ReadOnly) : (file.setFileName(path), file.open(QIODevice::ReadOnly));
    if (!opened) {
        err(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
        return false;
    }
    std::vector<NumberedListLine> lines;
    ListFileFault fault;
    if (!ReadListFile(file, lines, fault)) {
        err(QStringLiteral("%1, line %2: %3").arg(path).arg(fault.line).arg(fault.message));
        return false;
    }
    for (const NumberedListLine &entry : lines) {
        BatchItem item;
        item.address = 选择url(entry.line.address);
        // An empty folder stays empty. Any other folder, relative ones included, becomes absolute
        // with a trailing slash: "pdfs" run in /home/u becomes "/home/u/pdfs/", the same form the
        // --folder branch builds.
        item.folder = entry.line.folder.isEmpty() ? QString() : QDir(entry.line.folder).absolutePath() + u'/';
        item.title = entry.line.name;
        items << item;
    }
    return true;
}

} // namespace

// Parses and checks the whole command line before anything is read. It then gathers the items,
// renders the references into memory and writes them out only after rendering succeeded, so a
// failed render leaves an existing output file untouched.
int runRefsCommand(const QStringList &args)
{
    QList<CliOption> options = CommonCliOptions();
    options << CliOption{QStringLiteral("folder"), QStringLiteral("dP"), QStringLiteral("DIR")}
            << CliOption{QStringLiteral("list"), QString(), QStringLiteral("FILE")}
            << CliOption{QStringLiteral("format"), QString(), QStringLiteral("FORMAT")}
            << CliOption{QStringLiteral("style"), QString(), QStringLiteral("FILE")}
            << CliOption{QStringLiteral("paths"), QString(), QStringLiteral("relative|absolute")}
            << CliOption{QStringLiteral("output"), QStringLiteral("o"), QStringLiteral("FILE")};
    CommandLine line(options);
    QString error;
    CommonOptions common;
    // A parse error is reported before --help is looked at, so "refs --bogus --help" exits 2
    // rather than showing the help.
    if (!line.parse(args, error) || !readCommonOptions(line, common, error)) {
        err(error);
        printHelpHint("refs");
        return ExitUsage;
    }
    if (common.help) {
        std::fputs(kRefsHelp, stdout);
        return ExitOk;
    }
    if (common.version) {
        printVersion();
        return ExitOk;
    }
    // Shared by every command-line check below: the message, the hint, then exit status 2.
    auto usage = [](const QString &text) {
        err(text);
        printHelpHint("refs");
        return int(ExitUsage);
    };
    // refs takes no positional arguments; only the first extra one is named in the message.
    if (!line.positional().isEmpty())
        return usage(QStringLiteral("unexpected argument '%1'").arg(line.positional().first()));
    if (line.isSet(QStringLiteral("folder")) && line.isSet(QStringLiteral("list")))
        return usage(QStringLiteral("--folder and --list cannot be given together"));
    ReferenceFormat format = ReferenceFormat::Ris;
    // Without --format the format stays RIS. A name ReferenceFormatFromName does not know is
    // reported as a usage error.
    if (line.isSet(QStringLiteral("format")) && !ReferenceFormatFromName(line.value(QStringLiteral("format")), format))
        return usage(QStringLiteral("--format: '%1' is none of ris, bibtex, biblatex, csljson, gbt7714")
                         .arg(line.value(QStringLiteral("format"))));
    const QString paths = line.value(QStringLiteral("paths"));
    // An absent --paths counts as relative; only the exact words relative and absolute are
    // accepted.
    if (!paths.isEmpty() && paths != u"relative" && paths != u"absolute")
        return usage(QStringLiteral("--paths: '%1' is neither relative nor absolute").arg(paths));
    QString style = line.value(QStringLiteral("style"));
    // Without --style, the stored setting is loaded first and then read. If that is empty too, the
    // empty style is what WriteReferences receives.
    if (style.isEmpty()) {
        DownloadSettings::instance().loadReferenceStyleFile();
        style = DownloadSettings::instance().referenceStyleFile();
    }
    const QString output = line.value(QStringLiteral("output"));

    // documents is also handed to GatherReferences, so the lookup that filters by folder and the
    // one that attaches files share one store.
    ReferenceStore references;
    DocumentStore documents;
    QVector<BatchItem> items;
    if (line.isSet(QStringLiteral("list"))) {
        if (!readList(line.value(QStringLiteral("list")), items))
            return ExitNothing;
    } else {
        // With --folder, the folder gets the same absolute, slash-ended form as list folders.
        // Without it the folder stays empty and every stored record becomes an item.
        const QString folder = line.isSet(QStringLiteral("folder"))
            ? QDir(line.value(QStringLiteral("folder"))).absolutePath() + u'/'
            : QString();
        for (const StoredReference &stored : references.all()) {
            // With a folder, only records that have a fetched document for their address in that
            // folder are kept: five stored records, two of them fetched into DIR, give two items.
            if (!folder.isEmpty() && !documents.find(stored.address, folder))
                continue;
            // The fourth field is true only when a folder was given; unlike list items, the title
            // stays empty here.
            items << BatchItem{stored.address, folder, QString(), !folder.isEmpty()};
        }
    }
    // Reached with a list that has no lines, with no stored record, or with no record fetched into
    // the given folder; each exits 1.
    if (items.isEmpty()) {
        err(QStringLiteral("no item to write a reference of"));
        return ExitNothing;
    }
    // Gives the entries to write, plus the attached and missing counts that the closing notice
    // prints.
    const BatchReferences batch = GatherReferences(items, references, &documents);
    // Only with --verbose is each entry without a file named by its record's address. This happens
    // before any output is written.
    if (verbosity() == Verbosity::Verbose) {
        for (const ReferenceEntry &entry : batch.entries) {
            if (entry.files.isEmpty())
                printDetail("refs",
                            QStringLiteral("%1: no file (not fetched, gone or changed)").arg(entry.record.address()));
        }
    }
    ReferenceExportPlace place;
    // Any value but absolute, the empty default included, keeps paths relative.
    place.relative = paths != u"absolute";
    // Relative paths start from the output file's folder, or from the working folder when writing
    // to standard output. A relative -o is made absolute first: "-o out/refs.ris" run in /home/u
    // gives /home/u/out.
    place.folder = output.isEmpty() ? QDir::currentPath() : QFileInfo(output).absolutePath();
    QByteArray bytes;
    // The whole document is rendered into bytes first. On failure nothing has been written yet,
    // and error holds the reason.
    if (!WriteReferences(format, batch.entries, place, style, bytes, error)) {
        err(error);
        return ExitNothing;
    }
    if (output.isEmpty()) {
        // The rendered bytes are written as they are, with no pass through QString. The flush puts
        // them out before the notice goes to standard error.
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
        std::fflush(stdout);
    } else {
        // QSaveFile writes a temporary file and replaces FILE only on commit, so a short write or
        // a failed commit leaves an earlier FILE as it was.
        QSaveFile file(output);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
            err(QStringLiteral("cannot write %1: %2").arg(output, file.errorString()));
            return ExitNothing;
        }
    }
    // Reached only after the output was written. For example, 12 records with 9 attached and 3
    // missing print "12 records, 9 attachments, 3 without attachment".
    printNotice("refs",
                QStringLiteral("%1 records, %2 attachments, %3 without attachment")
                    .arg(batch.entries.size())
                    .arg(batch.attached)
                    .arg(batch.missing));
    return ExitOk;
}
