// SPDX-License-Identifier: GPL-3.0-or-later
// How long ParseResultPage takes on a result page of 50 results (goal: under
// 5 ms), the work the harvesting window does for every page of a run. The
// page is built here with the size and shape of a real result page: page
// chrome and scripts around the list, and per result a heading, authors, an
// abstract and four links of which one is "全文下载". Beside it, the floor:
// a plain gumbo parse of the same bytes and a walk over every node (the
// goal for a big page, e.g. 18000 results, about 20 MB: at most 1.5 times
// the floor).
//
//   bench_parseresultpage [results] [rounds]
#include "bench/ResultPageBench.h"
#include "harvest/core/ResultPageParser.h"

#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
double median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}
} // namespace

int main(int argc, char **argv)
{
    const int results = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;
    const QString markup = BenchResultPage(results);
    const QString base = QStringLiteral("http://127.0.0.1:8080/");
    const QString pageAddress = base + QStringLiteral("search?q=x&page=1");

    const ResultPage check = ParseResultPage(markup, pageAddress, base, true);
    if (check.items.size() != results) {
        std::fprintf(stderr, "expected %d items, got %d\n", results, int(check.items.size()));
        return 1;
    }
    for (int i = 0; i < 10; ++i) // warm-up
        ParseResultPage(markup, pageAddress, base, true);

    std::vector<double> times;
    times.reserve(size_t(rounds));
    QElapsedTimer timer;
    for (int i = 0; i < rounds; ++i) {
        timer.start();
        const ResultPage page = ParseResultPage(markup, pageAddress, base, true);
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        if (page.items.isEmpty())
            return 1;
    }
    std::sort(times.begin(), times.end());
    std::printf("ParseResultPage, %d results, %lld KB of markup, %d rounds\n", results,
                static_cast<long long>(markup.toUtf8().size() / 1024), rounds);
    std::printf("  median %.3f ms   min %.3f ms   90th percentile %.3f ms   (goal < 5 ms)\n", times[times.size() / 2],
                times.front(), times[times.size() * 9 / 10]);

    const QByteArray utf8 = markup.toUtf8();
    std::vector<double> plain;
    plain.reserve(size_t(rounds));
    for (int i = 0; i < rounds; ++i) {
        timer.start();
        if (PlainGumboWalk(utf8.constData(), size_t(utf8.size())) == 0)
            return 1;
        plain.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("plain gumbo parse and walk: median %.3f ms; ParseResultPage takes %.2f times that\n", median(plain),
                times[times.size() / 2] / median(plain));
    return 0;
}
