// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A loopback HTTP server that answers every request with the same scripted
// bytes, for the misbehaviours the sample portal has no address for: a
// redirect to a file: address, a redirect without a target, a connection
// reset in the middle of a body, a broken chunk-size line, an encoded body,
// a header block too large to keep, a server that accepts and never
// answers. It runs on its own thread, so a test may
// block waiting for a child process while the server answers.
#include <QByteArray>
#include <QList>

#include <atomic>
#include <mutex>
#include <thread>

class ScriptedServer final {
public:
    enum class End {
        Close, // the connection is closed normally after the bytes
        Reset, // the connection is reset (TCP RST) after the bytes
        Hold,  // the connection stays open, silent, until the server goes
    };

    ScriptedServer(QByteArray response, End end);
    // Answers the k-th connection with responses[k], the last one from then on.
    ScriptedServer(QList<QByteArray> responses, End end);
    // Connections answered so far.
    int answered() const { return m_answered; }
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer &) = delete;
    ScriptedServer &operator=(const ScriptedServer &) = delete;

    // Listens on a free loopback port; false when that fails.
    bool start();
    // "http://127.0.0.1:PORT/"
    QByteArray base() const;
    // Requests whose head has arrived so far (Qt 6.4 sometimes sends a
    // request twice when the connection ends an answer without a length).
    int requests() const { return m_requests; }
    // The answer to every request from now on.
    void answerWith(const QByteArray &response);
    // The head of the last request.
    QByteArray lastRequest() const;

private:
    void serve();

    QList<QByteArray> m_responses;
    std::atomic<int> m_answered{0};
    End m_end;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_requests{0};
    mutable std::mutex m_answer; // guards m_responses and m_lastRequest
    QByteArray m_lastRequest;
    std::thread m_thread;
};
