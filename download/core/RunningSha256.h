// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The SHA-256 of bytes that come piece by piece: a transfer's body as it is
// written to its file (TransferFile), so that the digest the store of
// fetched documents records costs no second reading of the file. The first
// megabyte is hashed at once; from there on the pieces go to a thread of the
// digest's own, so that hashing runs beside the transfer instead of after
// it. The pieces are shared, not copied; at most kQueueLimit bytes wait, and
// add() waits for room beyond that, so the queue adds a few megabytes at
// most to a transfer's memory however fast the bytes come.
#include <QByteArray>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

struct evp_md_ctx_st;

class RunningSha256 final {
public:
    static constexpr qint64 kAtOnce = 1024 * 1024;
    static constexpr qint64 kQueueLimit = 2 * 1024 * 1024;

    RunningSha256();
    ~RunningSha256();
    RunningSha256(const RunningSha256 &) = delete;
    RunningSha256 &operator=(const RunningSha256 &) = delete;

    // The next bytes.
    void add(const QByteArray &bytes);
    // Begins anew: everything added so far is forgotten.
    void reset();
    // The SHA-256 of everything added since the last reset, in hexadecimal
    // (empty when it could not be computed); then begins anew.
    QByteArray finish();
    // Bytes added since the last reset.
    qint64 size() const { return m_size; }

private:
    // Ends the thread: after the waiting pieces, or at once, dropping them.
    void stopThread(bool drop);
    void run();

    std::unique_ptr<evp_md_ctx_st, void (*)(evp_md_ctx_st *)> m_context;
    bool m_good = false; // written by the thread while it runs
    qint64 m_size = 0;

    std::mutex m_mutex;
    std::condition_variable m_ready; // a piece waits, or the thread is to end
    std::condition_variable m_room;  // the queue went under its limit
    std::deque<QByteArray> m_queue;
    qint64 m_queued = 0;
    bool m_ending = false;
    bool m_drop = false;
    std::thread m_thread;
};
