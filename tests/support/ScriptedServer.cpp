// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/ScriptedServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

// One response is a list of one, so every connection gets it.
ScriptedServer::ScriptedServer(QByteArray response, End end)
    : m_responses{std::move(response)}
    , m_end(end)
{
}

ScriptedServer::ScriptedServer(QList<QByteArray> responses, End end)
    : m_responses(std::move(responses))
    , m_end(end)
{
}

ScriptedServer::~ScriptedServer()
{
    // Set before the join so serve() leaves its loop within one poll turn of 100 ms; the listener
    // is closed only once the thread no longer uses it.
    m_stopping = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_listener >= 0)
        ::close(m_listener);
}

bool ScriptedServer::start()
{
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    if (m_listener < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, which getsockname reads back below.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    // On failure no thread starts; a listener already opened is closed by the destructor.
    if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(m_listener, 8) != 0
        || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return false;
    m_port = ntohs(address.sin_port);
    // The thread starts only after m_port is known, so base() is right as soon as start() answers
    // true.
    m_thread = std::thread([this] { serve(); });
    return true;
}

void ScriptedServer::answerWith(const QByteArray &response)
{
    const std::lock_guard<std::mutex> lock(m_answer);
    // Replaces the whole list: with one entry, the clamped index below gives this response to
    // every later connection.
    m_responses = {response};
}

QByteArray ScriptedServer::lastRequest() const
{
    const std::lock_guard<std::mutex> lock(m_answer);
    return m_lastRequest;
}

QByteArray ScriptedServer::base() const
{
    QByteArray base("http://127.0.0.1:");
    base.append(QByteArray::number(m_port)).append('/');
    return base;
}

void ScriptedServer::serve()
{
    while (!m_stopping) {
        pollfd waiting{m_listener, POLLIN, 0};
        // A 100 ms poll instead of a blocking accept lets the loop see m_stopping.
        if (::poll(&waiting, 1, 100) <= 0)
            continue;
        const int connection = ::accept(m_listener, nullptr, nullptr);
        if (connection < 0)
            continue;
        // Read the request head, then answer with the script.
        QByteArray request;
        char buffer[4096];
        // Reads only up to the blank line ending the head; a body is not waited for. The loop
        // stops on shutdown, a poll error, or the peer closing.
        while (!request.contains("\r\n\r\n")) {
            pollfd readable{connection, POLLIN, 0};
            if (m_stopping || ::poll(&readable, 1, 100) < 0)
                break;
            if (!(readable.revents & POLLIN))
                continue;
            const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            request.append(buffer, got);
        }
        // A connection that closes before a full head is still answered and counted in m_answered,
        // but not in m_requests.
        if (request.contains("\r\n\r\n"))
            ++m_requests;
        QByteArray response;
        {
            const std::lock_guard<std::mutex> lock(m_answer);
            // The index is clamped to the last response: with three responses the fourth and later
            // connections get the third; with none the answer is empty.
            const int k = m_answered++;
            if (!m_responses.isEmpty())
                response = m_responses.at(std::min<qsizetype>(k, m_responses.size() - 1));
            m_lastRequest = request;
        }
        for (qsizetype sent = 0; sent < response.size();) {
            // MSG_NOSIGNAL keeps a departed peer from raising SIGPIPE; a short send goes on from
            // where it stopped.
            const ssize_t n =
                ::send(connection, response.constData() + sent, size_t(response.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += n;
        }
        // Hold keeps this connection open and silent, checking every 50 ms, until the destructor
        // sets m_stopping; no other connection is accepted meanwhile.
        while (m_end == End::Hold && !m_stopping)
            ::poll(nullptr, 0, 50);
        if (m_end == End::Reset) {
            // Lingering on with zero time makes close() send a reset instead of the normal close.
            linger reset{1, 0};
            ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        }
        ::close(connection);
    }
}
