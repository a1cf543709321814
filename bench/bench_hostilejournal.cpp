// SPDX-License-Identifier: GPL-3.0-or-later
// How long the download list's journal takes to be refused when it is a
// hostile 250 MB file, and the memory it costs: one case per run, so that
// the peak resident memory printed is that case's alone.
//
//     bench_hostilejournal CASE [MB]
//
// CASE: newlines, tabs (250 MB of one byte), header-tabs (the journal's
// first line, then one line of tabs), header-lines (the first line, then
// empty lines), header-rows (the first line, then rows of empty fields).
#include "download/core/DownloadListJournal.h"
#include "download/core/DownloadListModel.h"
#include "download/core/ListJournal.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>

#include <sys/resource.h>

namespace {

long peakKilobytes()
{
    struct rusage usage = {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Writes the journal a megabyte at a time, so that making it costs no memory.
bool writeHostile(const QString &path, const QByteArray &head, const QByteArray &unit, qint64 bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(head);
    QByteArray block;
    while (block.size() < 1024 * 1024)
        block += unit;
    for (qint64 written = head.size(); written < bytes; written += block.size())
        file.write(block);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_hostilejournal newlines|tabs|header-tabs|header-lines|header-rows [MB]\n");
        return 2;
    }
    const QByteArray what = argv[1];
    const qint64 bytes = (argc > 2 ? QByteArray(argv[2]).toLongLong() : 250) * 1024 * 1024;
    QTemporaryDir dir;
    ListJournal::useFolder(dir.path());
    const ListJournal journal(DownloadListJournal::fileName(), "downloads", DownloadListJournal::kVersion, 6);
    const QByteArray header =
        "litharvest list journal\tdownloads\t" + QByteArray::number(DownloadListJournal::kVersion) + '\n';
    QByteArray head;
    QByteArray unit;
    if (what == "newlines") {
        unit = "\n";
    } else if (what == "tabs") {
        unit = "\t";
    } else if (what == "header-tabs") {
        head = header;
        unit = "\t";
    } else if (what == "header-lines") {
        head = header;
        unit = "\n";
    } else if (what == "header-rows") {
        head = header;
        unit = QByteArray(5, '\t') + '\n';
    } else {
        std::fprintf(stderr, "unknown case %s\n", what.constData());
        return 2;
    }
    if (!writeHostile(journal.path(), head, unit, bytes))
        return 1;
    const long before = peakKilobytes();
    QElapsedTimer timer;
    timer.start();
    // As the download window opens it: the journal's records are judged as
    // they are read.
    DownloadListModel list;
    DownloadListJournal keeper(list);
    bool refused = false;
    QObject::connect(&keeper, &ListJournalKeeper::unreadableJournal, [&refused] { refused = true; });
    keeper.open();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    std::printf("%-13s %6lld MB  %s in %8.1f ms, peak resident %6.1f MB (%.1f MB before reading)\n", what.constData(),
                bytes / (1024 * 1024), refused ? "refused" : "READ", ms, peakKilobytes() / 1024.0, before / 1024.0);
    return 0;
}
