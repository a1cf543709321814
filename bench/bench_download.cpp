// SPDX-License-Identifier: GPL-3.0-or-later
// Downloads documents with one of the two engines and reports the time, the
// throughput and the peak resident memory of the process, so that
// bench_download.sh can set them beside curl fetching the same addresses.
//
//   bench_download --method 1|2 --out DIR [--parallel N] [--max-mb MB] URL
//
// Method 1 fetches URL once through InetDownloader, driven by the scheduler
// that writes its row as the window's does; method 2 starts N slots
// (SlotDownloader) on URL at the same moment. One line on stdout:
//   method=2 files=6 bytes=402653184 seconds=1.234 mbps=311.2 peak_rss_kb=23456 ok=1
#include "download/core/DownloadListModel.h"
#include "download/core/DownloadSession.h"
#include "download/engines/SlotDownloader.h"
#include "download/scheduler/DownloadScheduler.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Reads VmHWM, the process's peak resident set in kB, from /proc/self/status, and returns -1 if
// the file won't open or has no such line. For "VmHWM:\t   23456 kB", mid(6) drops the key,
// trimmed() gives "23456 kB", and the first space-separated part gives 23456.
long PeakRssKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("method"), QStringLiteral("1 or 2"), QStringLiteral("n"), QStringLiteral("2")});
    parser.addOption({QStringLiteral("out"), QStringLiteral("folder for the files"), QStringLiteral("dir")});
    parser.addOption(
        {QStringLiteral("parallel"), QStringLiteral("slots (method 2)"), QStringLiteral("n"), QStringLiteral("1")});
    parser.addOption({QStringLiteral("max-mb"), QStringLiteral("maximum file size"), QStringLiteral("mb"),
                      QStringLiteral("100000")});
    parser.addPositionalArgument(QStringLiteral("url"), QStringLiteral("document address"));
    parser.process(app);
    const int method = parser.value(QStringLiteral("method")).toInt();
    // The slot count is clamped to 1..6. For example, --parallel 10 gives 6, and 0 or a non-number
    // gives 1.
    const int parallel = qBound(1, parser.value(QStringLiteral("parallel")).toInt(), 6);
    // The folder is made absolute and given a trailing slash, so file names can be appended
    // straight onto it.
    const QString out = QDir(parser.value(QStringLiteral("out"))).absolutePath() + QLatin1Char('/');
    // Usage errors return 2, which keeps them apart from a failed download (1). A non-numeric
    // --method becomes 0 and is caught here.
    if (parser.positionalArguments().size() != 1 || out.size() < 2 || (method != 1 && method != 2)) {
        std::fprintf(stderr, "usage: bench_download --method 1|2 --out DIR [--parallel N] [--max-mb MB] URL\n");
        return 2;
    }
    const QString url = parser.positionalArguments().at(0);
    QDir().mkpath(out);

    QNetworkAccessManager network;
    DownloadListModel list;
    DownloadSession session(&list, &network);
    session.options().maxFileSizeMB = parser.value(QStringLiteral("max-mb")).toDouble();

    QElapsedTimer timer;
    // The number of transfers still running; the event loop stops when it reaches zero.
    int pending = 0;
    bool ok = true;
    QStringList files;
    std::unique_ptr<DownloadScheduler> scheduler;
    std::vector<std::unique_ptr<SlotDownloader>> engines;

    // The clock starts before the engines are created, so their setup counts in the time.
    timer.start();
    if (method == 1) {
        list.addRow(url, QStringLiteral("bench"), QStringLiteral("pdf"), out, QString());
        scheduler = std::make_unique<DownloadScheduler>(session);
        scheduler->setManualTicks(true);
        pending = 1;
        QObject::connect(scheduler.get(), &DownloadScheduler::transferEnded, &app,
                         [&](quint64, const TransferResult &result) {
                             // Success needs both a Complete outcome and the row itself reporting
                             // complete.
                             ok = result.outcome == TransferOutcome::Complete && list.at(0).complete();
                             files << RowFilePath(list.at(0));
                             app.quit();
                         });
        // Row 0 is the only row added above.
        scheduler->Inet下载当前文件(0);
    } else {
        for (int i = 0; i < parallel; ++i) {
            engines.push_back(std::make_unique<SlotDownloader>(network));
            SlotDownloader *slot = engines.back().get();
            ++pending;
            const QString saveFile = out + QStringLiteral("bench-%1.pdf").arg(i);
            // saveFile is captured by value because it differs per slot, and the shared counters
            // by reference. ok is ANDed, so one failed or short slot (bytes != total) fails the
            // whole run.
            QObject::connect(slot, &DownloadEngine::ended, &app, [&, saveFile](quint64, const TransferResult &result) {
                ok = ok && result.outcome == TransferOutcome::Complete && result.bytes == result.total;
                files << saveFile;
                if (--pending == 0)
                    app.quit();
            });
            TransferRequest request;
            request.address = url;
            // The header verdict is ignored and each slot always saves to its own file,
            // bench-0.pdf up to bench-(N-1).pdf, so parallel slots never write the same file.
            request.planSave = [saveFile](const ResponseHeaderVerdict &) { return saveFile; };
            slot->start(request);
        }
    }
    app.exec();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    qint64 bytes = 0;
    // Bytes are counted from the sizes on disk, and each file is then deleted so repeated runs
    // don't fill the folder.
    for (const QString &file : files) {
        bytes += QFileInfo(file).size();
        QFile::remove(file);
    }
    // mbps is MiB per second, for example 402653184 bytes in 1.234 s is 384 MiB / 1.234 = 311.2.
    std::printf("method=%d files=%d bytes=%lld seconds=%.3f mbps=%.1f peak_rss_kb=%ld ok=%d\n", method,
                int(files.size()), static_cast<long long>(bytes), seconds, double(bytes) / 1048576.0 / seconds,
                PeakRssKb(), ok ? 1 : 0);
    return ok ? 0 : 1;
}
