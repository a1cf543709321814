// SPDX-License-Identifier: GPL-3.0-or-later
// The floor of litharvest-cli harvest as a whole process: read a page file,
// parse it with gumbo and walk every node, nothing else. bench_cli_harvest.sh
// runs it beside the command on the same file; it also writes that file.
//
//   bench_gumbowalk write RESULTS FILE   # a result page of RESULTS results, UTF-8
//   bench_gumbowalk walk FILE            # parse and walk; prints the elements seen
#include "bench/ResultPageBench.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "write") == 0) {
        const QByteArray page = BenchResultPage(std::max(1, std::atoi(argv[2]))).toUtf8();
        FILE *file = std::fopen(argv[3], "wb");
        if (!file || std::fwrite(page.constData(), 1, size_t(page.size()), file) != size_t(page.size()))
            return 1;
        return std::fclose(file) == 0 ? 0 : 1;
    }
    if (argc == 3 && std::strcmp(argv[1], "walk") == 0) {
        FILE *file = std::fopen(argv[2], "rb");
        if (!file)
            return 1;
        std::string bytes;
        char buffer[65536];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
            bytes.append(buffer, n);
        std::fclose(file);
        std::printf("%d\n", PlainGumboWalk(bytes.data(), bytes.size()));
        return 0;
    }
    std::fprintf(stderr, "usage: bench_gumbowalk write RESULTS FILE | walk FILE\n");
    return 2;
}
