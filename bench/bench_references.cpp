// SPDX-License-Identifier: GPL-3.0-or-later
// How long a batch's references take to write: 300 references as a GB/T
// 7714 list with citeproc-js in QJSEngine, the script loaded once for the
// export (goal: under 2 s, the load included), and 10 000 records as RIS,
// BibTeX, BibLaTeX and CSL-JSON (goal: under 1 s each). The records are
// made the way a harvest makes them, half Chinese with four authors and a
// DOI, half foreign with three, each with a file attached.
//
//   bench_references [gbt-records] [records] [rounds]   # default 300 10000 3
#include "references/core/GbtRenderer.h"
#include "references/core/ReferenceRecord.h"
#include "references/core/ReferenceWriters.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Builds `count` entries that alternate by index. Even indices are Chinese, with four authors and
// a DOI; odd ones are foreign, with three authors and no DOI. Each entry gets one Highwire field
// set and one attached file. The values cycle with i: for i = 25 (foreign) the date is "2001-05"
// (2000 + 25 % 24), the volume 25, the issue 2 and the pages 26 to 45.
QVector<ReferenceEntry> records(int count)
{
    QVector<ReferenceEntry> out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        ReferenceFields f;
        const bool chinese = i % 2 == 0;
        f.title = chinese ? QStringLiteral("基于深度学习的文献计量分析研究（%1）").arg(i)
                          : QStringLiteral("A Survey of Information Retrieval Models, Part %1").arg(i);
        f.authors = chinese ? QStringList{QStringLiteral("张伟"), QStringLiteral("李娜"), QStringLiteral("王强"),
                                          QStringLiteral("赵敏")}
                            : QStringList{QStringLiteral("Smith, John A."), QStringLiteral("Brown, Mary"),
                                          QStringLiteral("Jones, Peter")};
        f.containerTitle = chinese ? QStringLiteral("情报学报") : QStringLiteral("Journal of Documentation");
        f.date = QStringLiteral("%1-05").arg(2000 + i % 24);
        f.volume = QString::number(20 + i % 20);
        f.issue = QString::number(1 + i % 12);
        f.firstPage = QString::number(1 + i % 300);
        f.lastPage = QString::number(20 + i % 300);
        if (chinese)
            f.doi = QStringLiteral("10.3772/j.issn.1000-0135.%1").arg(i);
        f.keywords = {QStringLiteral("文献计量"), QStringLiteral("知识图谱")};
        f.abstract = QStringLiteral("本文讨论了文献计量分析的主要问题与方法。");
        ReferenceEntry e;
        e.record = BuildReferenceRecord(QStringLiteral("http://127.0.0.1:8642/download?id=%1&kind=pdf").arg(i),
                                        chinese ? QStringLiteral("中文期刊文章") : QStringLiteral("外文期刊文章"),
                                        {{MetadataSource::Highwire, f}});
        e.files << QStringLiteral("/home/reader/batch/文献%1.pdf").arg(i);
        out << e;
    }
    return out;
}

// Takes the vector by value, so sorting leaves the caller's copy alone. With an even count it
// answers the upper middle value, e.g. index 2 of 4.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Positional arguments: GB/T record count, then record count for the other formats, then
    // rounds.
    const int gbt = argc > 1 ? std::atoi(argv[1]) : 300;
    const int count = argc > 2 ? std::atoi(argv[2]) : 10000;
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;

    // The GB/T run uses only each record's CSL JSON object.
    const QVector<ReferenceEntry> few = records(gbt);
    QVector<QJsonObject> cslRecords;
    for (const ReferenceEntry &e : few)
        cslRecords << e.record.csl;
    std::vector<double> gbtTimes;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        // Built inside the timed span, so each round's figure includes loading the script, as the
        // goal requires.
        GbtRenderer renderer; // one per export: the script is loaded here
        QString error;
        const QStringList lines = renderer.render(cslRecords, &error);
        // Seconds, not milliseconds: nanoseconds divided by 1e9.
        gbtTimes.push_back(double(t.nsecsElapsed()) / 1e9);
        // The renderer must answer one line per reference. Any other count prints the error and
        // exits 1, so a failed render never shows up as a time.
        if (lines.size() != gbt) {
            std::fprintf(stderr, "GB/T: %lld lines (%s)\n", static_cast<long long>(lines.size()), qPrintable(error));
            return 1;
        }
    }
    std::printf("GB/T 7714, %d references, script loaded: median %.3f s (min %.3f s)\n", gbt, median(gbtTimes),
                *std::min_element(gbtTimes.begin(), gbtTimes.end()));

    // Built before any timer starts, so only the writing is measured.
    const QVector<ReferenceEntry> many = records(count);
    // The export folder is the one every attached file path lies in.
    const ReferenceExportPlace place{QStringLiteral("/home/reader/batch"), true};
    // BibTeX and BibLaTeX share WriteBibTeX and differ only in its last argument.
    const struct {
        const char *name;
        std::function<QByteArray()> write;
    } formats[] = {
        {"RIS", [&] { return WriteRis(many, place); }},
        {"BibTeX", [&] { return WriteBibTeX(many, place, false); }},
        {"BibLaTeX", [&] { return WriteBibTeX(many, place, true); }},
        {"CSL-JSON", [&] { return WriteCslJson(many, place); }},
    };
    for (const auto &format : formats) {
        std::vector<double> times;
        qsizetype bytes = 0;
        for (int r = 0; r < rounds; ++r) {
            QElapsedTimer t;
            t.start();
            // Keeps the size of the last round's output, printed as MB of 1e6 bytes.
            bytes = format.write().size();
            times.push_back(double(t.nsecsElapsed()) / 1e9);
        }
        std::printf("%s, %d records (%.1f MB): median %.3f s (min %.3f s)\n", format.name, count, double(bytes) / 1e6,
                    median(times), *std::min_element(times.begin(), times.end()));
    }
    return 0;
}
