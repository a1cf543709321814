// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/core/FileCopyJob.h"

#include "common/Paths.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <cstdio>

namespace {
// A name beside the link that nothing holds yet.
QString freshNameBeside(const QString &target)
{
    const QFileInfo info(target);
    for (;;) {
        // The candidate looks like "<folder>/.<name>.<8 hex digits>". It sits in the target's own
        // folder, so the later rename stays on one file system. A name held by a file or a folder
        // is retried with a new random number.
        const QString candidate = info.path() + QStringLiteral("/.") + info.fileName()
            + QStringLiteral(".%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        if (!FileExists(candidate) && !QFileInfo(candidate).isDir())
            return candidate;
    }
}
} // namespace

FileCopyJob::FileCopyJob(const QString &source, const QString &target, qint64 chunkBytes)
    : m_source(source)
    , m_target(target)
    , m_chunk(chunkBytes > 0 ? chunkBytes : 1 << 20)
{
}

FileCopyJob::~FileCopyJob()
{
    // The save file is cancelled first, so dropping an unfinished job never commits a partial
    // copy.
    if (m_out)
        m_out->cancelWriting();
}

bool FileCopyJob::open()
{
    // Set before anything can fail, so step never tries to open a second time.
    m_opened = true;
    const QFileInfo info(m_source);
    if (!info.isFile())
        return false;
    // The size taken at open is the length finish insists on.
    m_expected = info.size();
    m_modified = info.lastModified();
    m_in.setFileName(m_source);
    if (!m_in.open(QIODevice::ReadOnly))
        return false;
    // QSaveFile writes to what a link points at; a link here is replaced.
    m_writeName = IsSymbolicLink(m_target) ? freshNameBeside(m_target) : m_target;
    m_out = std::make_unique<QSaveFile>(m_writeName);
    return m_out->open(QIODevice::WriteOnly);
}

bool FileCopyJob::finish()
{
    // The source changed its length while it was read: the copy is not whole.
    if (m_written != m_expected || !m_in.atEnd())
        return false;
    if (!m_out->flush())
        return false;
    if (m_modified.isValid())
        m_out->setFileTime(m_modified, QFileDevice::FileModificationTime);
    if (!m_out->commit())
        return false;
    m_out.reset();
    // Without a link, commit has already put the bytes under the target name.
    if (m_writeName == m_target)
        return true;
    // The finished file is renamed onto the link's name; if that fails, the temporary file is
    // removed and the link stays.
    if (std::rename(QFile::encodeName(m_writeName).constData(), QFile::encodeName(m_target).constData()) == 0)
        return true;
    QFile::remove(m_writeName);
    return false;
}

FileCopyJob::Step FileCopyJob::step()
{
    if (m_over)
        return Step::Failed;
    if (!m_opened && !open()) {
        m_over = true;
        m_out.reset(); // QSaveFile's destructor drops the temporary file
        return Step::Failed;
    }
    const QByteArray chunk = m_in.read(m_chunk);
    // An empty chunk before the end of the input is a read error. An empty chunk at the end is a
    // zero-length source or one whose last chunk ended exactly.
    const bool readFailed = chunk.isEmpty() && !m_in.atEnd();
    if (readFailed || (!chunk.isEmpty() && m_out->write(chunk) != chunk.size())) {
        m_over = true;
        m_out->cancelWriting();
        m_out.reset();
        return Step::Failed;
    }
    m_written += chunk.size();
    // For example, 3 MiB in 1 MiB chunks returns More twice, and the third chunk goes to finish. A
    // source that grew stops at the expected count and finish refuses it because the input is not
    // at its end.
    if (m_written < m_expected && !m_in.atEnd())
        return Step::More;
    m_over = true;
    if (finish())
        return Step::Done;
    // finish may already have dropped the save file after a commit whose rename failed.
    if (m_out) {
        m_out->cancelWriting();
        m_out.reset();
    }
    return Step::Failed;
}

FileCopyJob::Step FileCopyJob::runToEnd()
{
    Step s = Step::More;
    while (s == Step::More)
        s = step();
    return s;
}
