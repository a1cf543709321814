// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The file side of one download, shared by both engines. Nothing is created
// under the save name until the body is complete and judged: the body is
// collected in a hidden file beside it, and commit() puts that file in place
// in one step. A name that was free when the transfer began is taken only
// if it is still free (a file that appeared meanwhile, from another row,
// another program or another run, is never replaced); a file that was there
// is replaced whole (an atomic rename), so a document that exists in
// overwrite mode is never truncated or half-written.
//
// Asked to (setHashing), it computes the SHA-256 of the body as its bytes
// are written (a continued body's held part is read once when the answer
// continues it) and hands it out with the committed file, so that recording
// the document costs no second reading of it.
//
// The hidden file is the row's partial file (see PartialFiles) when the
// transfer was given one: a body that ends early stays there, with its
// record, for the next start to continue. Otherwise, or when another
// transfer holds the partial file, it is a short-lived temporary file
// (".lh-XXXXXX.part", short enough to fit whatever the save name is).
#include "download/core/PartialFiles.h"
#include "download/core/RunningSha256.h"

#include <QString>

#include <functional>

class QIODevice;

class TransferFile final {
public:
    // partialPath: where an early end is kept for the next start; empty:
    // nothing is kept.
    explicit TransferFile(const QString &target, const QString &partialPath = QString());
    ~TransferFile(); // closeKeepingPartial()
    TransferFile(const TransferFile &) = delete;
    TransferFile &operator=(const TransferFile &) = delete;

    QString target() const { return m_target; }
    QString temporaryPath() const { return m_tempPath; }

    // Something (file, folder or link) was at the target when open() ran.
    bool targetExisted() const { return m_existed; }
    // Whether a new copy may take the place of what is at the target: a
    // regular file with its owner's write bit set (so a read-only file counts
    // as not replaceable, also for root) in a folder we may write to, or a
    // link, or nothing at all.
    bool canReplaceTarget() const;

    // Whether the body's SHA-256 is computed (sha256()); off by default. Set
    // before open().
    void setHashing(bool on) { m_hashing = on; }

    // Opens the partial file as it stands (its bytes are held until the
    // answer says what they are worth), or creates a new temporary file.
    bool open();
    bool isOpen() const { return m_fd >= 0; }
    // Bytes the partial file held when it was opened.
    qint64 held() const { return m_held; }

    // What the answer's body is, told once its headers have come (an append
    // before that counts as startOver()):
    // - the rest of the document from byte `from`: appended after the held
    //   bytes (false when fewer are held);
    bool continueFrom(qint64 from);
    // - the whole document: the partial file is emptied first;
    bool startOver();
    // - not the document (an error page), or perhaps not (a page type where
    //   the rest was asked for): it goes to a temporary file of its own, and
    //   the partial file stays as it was for another try, unless a whole
    //   document is committed from that file after all.
    bool setAside();
    // Where the body of this answer starts in the document: the bytes
    // continued, 0 otherwise.
    qint64 resumedFrom() const { return m_resumedFrom; }
    // The answer can be continued later: its record is written now, and an
    // early end keeps the partial file.
    void keepForResume(const PartialRecord &record);

    // Appends everything the device holds right now, a block at a time, or
    // up to the first block after which `enough` says so; false when the
    // disk refused a write.
    bool appendFrom(QIODevice &device, const std::function<bool()> &enough = {});
    bool append(const QByteArray &bytes);
    bool append(const char *data, qint64 length);
    // The bytes collected, continued ones included.
    qint64 size() const { return m_size; }

    // Puts the collected file in place (see above). False, with the errno
    // kept (EEXIST when another file took a free name meanwhile), when it
    // could not be; the collected file is removed, as by closeRemovingPartial().
    bool commit();
    bool committed() const { return m_committed; }
    // The SHA-256 of the committed file's bytes in hexadecimal, as they were
    // written; empty before commit(), without setHashing(true), or when it
    // could not be computed.
    QByteArray sha256() const { return m_sha256; }
    // Lets go of the body after an early end (cut, stopped, timed out, a
    // failed request or disk): a partial file that can be continued stays,
    // with its record brought up to date, and so do bytes held that no
    // answer has judged yet; anything else (a temporary file) is removed.
    void closeKeepingPartial();
    // Lets go of the body when nothing collected is worth keeping (a body
    // refused, or over the maximum): the partial file it was written to and
    // its record go (one that setAside() left stays as it was).
    void closeRemovingPartial();

    // The new copy is a web page (a sign-in or error page, which servers send
    // with a success status too) while the file it would replace is a
    // document with content: committing would lose the user's document.
    bool pageWouldReplaceDocument() const;
    // The new copy's bytes show a web page.
    bool holdsPage() const;
    // The errno of the last file operation that failed, 0 when none did.
    int errorNumber() const { return m_errno; }

private:
    bool openScratch();
    // The first `length` bytes of the file, into the digest.
    bool hashHeld(qint64 length);
    bool decided();
    bool placeFile();
    void closeTemp();
    void removeTemp();

    QString m_target;
    QString m_partialPath; // empty once the body goes to a temporary file
    QString m_setAside;    // the partial file setAside() left as it was
    QString m_tempPath;
    int m_fd = -1;
    qint64 m_size = 0;
    qint64 m_held = 0;
    qint64 m_resumedFrom = 0;
    bool m_decided = false;
    bool m_resumable = false;
    PartialRecord m_record;
    bool m_hashing = false;
    RunningSha256 m_digest; // of the bytes from the start of the file
    QByteArray m_sha256;
    bool m_existed = false;
    bool m_committed = false;
    int m_errno = 0;
};
