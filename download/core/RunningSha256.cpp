// SPDX-License-Identifier: GPL-3.0-or-later
#include "download/core/RunningSha256.h"

#include <openssl/evp.h>

RunningSha256::RunningSha256()
    : m_context(EVP_MD_CTX_new(), EVP_MD_CTX_free)
{
    // Sets up the first digest; a failed context allocation leaves m_good false, so finish()
    // answers empty.
    reset();
}

RunningSha256::~RunningSha256()
{
    stopThread(true);
}

void RunningSha256::reset()
{
    // The thread must be gone before the context is set up again, since it updates the context.
    stopThread(true);
    m_size = 0;
    m_good = m_context && EVP_DigestInit_ex(m_context.get(), EVP_sha256(), nullptr) == 1;
}

void RunningSha256::add(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    m_size += bytes.size();
    // Pieces are hashed here only while no thread exists and the total stays within 1 MiB. Once
    // the thread starts, every later piece is queued so the order holds: 600 KB then 600 KB makes
    // 1.2 MB, and the second piece starts the thread.
    if (!m_thread.joinable() && m_size <= kAtOnce) {
        m_good = m_good && EVP_DigestUpdate(m_context.get(), bytes.constData(), size_t(bytes.size())) == 1;
        return;
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_thread.joinable()) {
        m_ending = m_drop = false;
        m_thread = std::thread(&RunningSha256::run, this);
    }
    // A piece larger than kQueueLimit still gets in once the queue falls under the limit.
    m_room.wait(lock, [this] { return m_queued < kQueueLimit; });
    m_queue.push_back(bytes);
    m_queued += bytes.size();
    m_ready.notify_one();
}

QByteArray RunningSha256::finish()
{
    // Waits until every queued piece is hashed, so the digest covers all the bytes.
    stopThread(false);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const bool good = m_good && EVP_DigestFinal_ex(m_context.get(), digest, &length) == 1;
    reset();
    return good ? QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex() : QByteArray();
}

void RunningSha256::stopThread(bool drop)
{
    if (!m_thread.joinable())
        return;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_ending = true;
        m_drop = drop;
        m_ready.notify_one();
    }
    m_thread.join();
    m_queue.clear();
    m_queued = 0;
}

// The thread: hashes the pieces in the order they came. The context is its
// own while it runs; the joins above hand it back.
void RunningSha256::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_ready.wait(lock, [this] { return !m_queue.empty() || m_ending; });
        // Dropping ends the thread even with pieces still waiting.
        if (m_queue.empty() || m_drop)
            return;
        const QByteArray piece = std::move(m_queue.front());
        m_queue.pop_front();
        // Unlocks during the update so that add() can queue meanwhile.
        lock.unlock();
        m_good = m_good && EVP_DigestUpdate(m_context.get(), piece.constData(), size_t(piece.size())) == 1;
        lock.lock();
        m_queued -= piece.size();
        m_room.notify_one();
    }
}
