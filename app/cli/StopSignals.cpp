// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/cli/StopSignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The notifier reads from [0] and the handler writes to [1]; both are -1 when closed.
int g_signalPipe[2] = {-1, -1};
// Ctrl-C, a polite kill, and the terminal going away.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The handler does nothing but one write. Because the write end is non-blocking, a full pipe drops
// the byte rather than blocking the handler.
extern "C" void onStopSignal(int signalNumber)
{
    const auto byte = static_cast<unsigned char>(signalNumber);
    const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
    (void)written;
}

bool installHandlers()
{
    if (::pipe(g_signalPipe) != 0)
        return false;
    // Close-on-exec keeps both ends of the pipe out of any child process.
    for (int fd : g_signalPipe)
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::fcntl(g_signalPipe[1], F_SETFL, O_NONBLOCK);
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // The handler stays for every later signal too: a second Ctrl-C while
    // the first one's stop runs must not cut it short.
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : kStopSignals)
        ::sigaction(signalNumber, &action, nullptr);
    return true;
}

void restoreHandlers()
{
    for (const int signalNumber : kStopSignals)
        std::signal(signalNumber, SIG_DFL);
    // Each descriptor is reset to -1, so the destructor's release after an explicit one closes
    // nothing twice.
    for (int &fd : g_signalPipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

} // namespace

StopSignals::StopSignals(std::function<void(int)> onStop)
    : m_onStop(std::move(onStop))
{
    // When the pipe cannot be made, m_notifier stays null and watching() reports false.
    if (!installHandlers())
        return;
    m_notifier = std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
    // Each signal's byte is read and drained. Only the first is stored and passed to onStop;
    // m_received stays non-zero afterwards, so later signals are dropped.
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] {
        unsigned char byte = 0;
        if (::read(g_signalPipe[0], &byte, 1) != 1 || m_received != 0)
            return;
        m_received = byte;
        m_onStop(m_received);
    });
}

StopSignals::~StopSignals()
{
    release();
}

void StopSignals::release()
{
    // The notifier is dropped before the pipe closes, so it never watches a closed descriptor.
    m_notifier.reset();
    restoreHandlers();
}
