// SPDX-License-Identifier: GPL-3.0-or-later
// A neutral file server for the download benchmarks: answers GET /NAME with
// the file NAME of its folder, Content-Length and sendfile, nothing else, so
// that the client's cost is measured against a server that costs next to
// nothing (the sample portal generates its bodies as it sends them).
// Loopback only; one connection at a time; it stops after SECONDS.
//
//   bench_static_server FOLDER PORT [SECONDS]     # default 600 s
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Reads until the blank line ending the headers or 64 KB. It then takes the path between the first
// two spaces and drops its leading slash and any query. For example, "GET /a.pdf?x=1 HTTP/1.1"
// names "a.pdf". Empty names, names with a slash and names starting with a dot get 404, so only
// plain files directly in the folder are served.
void answer(int connection, const std::string &folder)
{
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
        // A closed or failing peer ends the exchange with no answer at all.
        if (got <= 0)
            return;
        request.append(buffer, size_t(got));
    }
    const std::size_t pathStart = request.find(' ') + 1;
    const std::size_t pathEnd = request.find(' ', pathStart);
    std::string name = request.substr(pathStart + 1, pathEnd - pathStart - 1);
    name = name.substr(0, name.find('?'));
    if (name.empty() || name.find('/') != std::string::npos || name[0] == '.') {
        const char notFound[] = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        (void)!::send(connection, notFound, sizeof notFound - 1, MSG_NOSIGNAL);
        return;
    }
    const int file = ::open((folder + "/" + name).c_str(), O_RDONLY);
    struct stat info { };
    // A file that cannot be opened or stat'ed gets 404, and the descriptor is closed if it was
    // opened.
    if (file < 0 || ::fstat(file, &info) != 0) {
        const char notFound[] = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        (void)!::send(connection, notFound, sizeof notFound - 1, MSG_NOSIGNAL);
        if (file >= 0)
            ::close(file);
        return;
    }
    // Content-Length comes from fstat. The type is always application/pdf, whatever the file
    // holds.
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/pdf\r\nContent-Length: "
        + std::to_string(info.st_size) + "\r\nConnection: close\r\n\r\n";
    // The body follows only when the whole head went out in one send. MSG_NOSIGNAL keeps a
    // vanished peer from raising SIGPIPE.
    if (::send(connection, head.data(), head.size(), MSG_NOSIGNAL) == ssize_t(head.size())) {
        off_t offset = 0;
        // sendfile advances offset itself. The loop resumes partial sends and stops on an error or
        // a zero return.
        while (offset < info.st_size)
            if (::sendfile(connection, file, &offset, size_t(info.st_size - offset)) <= 0)
                break;
    }
    ::close(file);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_static_server FOLDER PORT [SECONDS]\n");
        return 2;
    }
    const std::string folder = argv[1];
    const int port = std::atoi(argv[2]);
    const int seconds = argc > 3 ? std::atoi(argv[3]) : 600;
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // SO_REUSEADDR lets a new run bind the port again right after a previous one.
    const int yes = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Bound to loopback only, so nothing off the machine can connect.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port));
    if (::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(listener, 16) != 0) {
        std::perror("bench_static_server");
        return 1;
    }
    // Prints the base address and flushes, so a script reading stdout gets it at once.
    std::printf("http://127.0.0.1:%d/\n", port);
    std::fflush(stdout);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
        pollfd waiting{listener, POLLIN, 0};
        // The 200 ms poll timeout makes the loop recheck the deadline even when no client
        // connects.
        if (::poll(&waiting, 1, 200) <= 0)
            continue;
        const int connection = ::accept(listener, nullptr, nullptr);
        if (connection < 0)
            continue;
        // Each connection is served to the end before the next accept. The write-side shutdown
        // then close marks the end of the body.
        answer(connection, folder);
        ::shutdown(connection, SHUT_WR);
        ::close(connection);
    }
    ::close(listener);
    return 0;
}
