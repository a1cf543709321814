// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The files the program keeps for itself: the partial files of transfers and
// their records in a download folder, the lists' journals and the store of
// fetched documents in the per-user data folder, the settings file. Anyone
// who can write into those folders can put something else under their names,
// so each is opened here, and only here, by one rule:
// - never through a symbolic link, and under the folder's own descriptor
//   (the folder itself may be a link the user made; the name in it may not);
// - without blocking: a fifo or a device answers at once and is refused;
// - accepted only when it is a regular file with one link, owned by the
//   user running the program (a hard link would let a write reach a file
//   elsewhere);
// - read only up to a bound the caller gives, checked before reading;
// - written as a new file in the same folder that is renamed over the name:
//   whatever stood there (a link included) is replaced as an entry, and what
//   a link pointed to is never touched.
#include <QByteArray>
#include <QFile>
#include <QString>

enum class OwnFileFault {
    None,
    Missing,    // nothing under the name
    Link,       // a symbolic link
    NotRegular, // a folder, fifo, socket or device
    HardLinked, // a regular file with more than one name
    OtherOwner, // a regular file of another user
    TooLarge,   // more bytes than the caller's bound
    Failed,     // the folder or the file could not be opened (see errno)
};

// A short English word for logs and test messages.
const char *OwnFileFaultName(OwnFileFault fault);

// An open descriptor of one of the program's files; closed with the object.
class OwnFile final {
public:
    enum Access {
        Read,            // an existing file, read only
        ReadWrite,       // an existing file
        ReadWriteCreate, // created (empty, `mode`) when nothing is under the name
    };

    OwnFile() = default;
    ~OwnFile();
    OwnFile(OwnFile &&other) noexcept;
    OwnFile &operator=(OwnFile &&other) noexcept;
    OwnFile(const OwnFile &) = delete;
    OwnFile &operator=(const OwnFile &) = delete;

    // Opens `path` by the rule above. The descriptor is blocking again once
    // the file is known to be a regular one.
    static OwnFile open(const QString &path, Access access, int mode = 0666);

    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    OwnFileFault fault() const { return m_fault; }
    // The errno behind Failed.
    int error() const { return m_errno; }
    // The file's size when it was opened.
    qint64 size() const { return m_size; }
    // Hands the descriptor over; the caller closes it.
    int release();
    void close();

private:
    int m_fd = -1;
    OwnFileFault m_fault = OwnFileFault::Failed;
    int m_errno = 0;
    qint64 m_size = 0;
};

// What stands under `path`, by the rule above, without opening it: for files
// another library opens (the settings, the store's database). None when it is
// a regular file of the user's with one link.
OwnFileFault CheckOwnFile(const QString &path);

// Where a symbolic link the user made in place of one of the program's files
// leads, for the one file a user may keep elsewhere (the settings, which a
// dotfile manager such as GNU stow links in from its own folder): the
// target's path, every link on the way resolved, when the link is the
// user's, the target a regular file of the user's with one link (as
// CheckOwnFile wants it) and the target's folder the user's. Empty for
// anything else: no link, or a link that must not be followed.
QString OwnLinkTarget(const QString &path);

// Reads the whole file, refusing one of more than maxBytes before reading it.
OwnFileFault ReadOwnFile(const QString &path, qint64 maxBytes, QByteArray *content);

// Replaces the file by `content`: written to a new file in the same folder,
// flushed to the disk, then renamed over the name. The new file is named
// NAME.new-XXXXXX and holds an exclusive flock while it is written. False
// with errno set when it could not be; nothing under the name changed then.
bool WriteOwnFile(const QString &path, const QByteArray &content, int mode = 0666);

// Opens a document for reading (a row's file, a transfer's body): links are
// followed, as the user may have made them, but anything other than a
// regular file (a fifo, a device, a folder) is refused before it could make
// the read wait. False when the file is not a regular one or cannot be read.
bool OpenRegularForReading(QFile &file, const QString &path);

// Reads a file of lines with the number of lines and each line's length
// bounded before anything is split. next() gives one line at a time, without
// its '\n'; a file that ends without one ends on a line marked unterminated.
class OwnLineReader final {
public:
    enum Status { Line, End, TooLong, TooMany, ReadError };

    OwnLineReader(int fd, qsizetype maxLineBytes, qsizetype maxLines);
    Status next(QByteArray &line);
    // The last line given had no '\n' after it (the file ended).
    bool unterminated() const { return m_unterminated; }

private:
    bool fill();

    int m_fd;
    qsizetype m_maxLine;
    qsizetype m_maxLines;
    qsizetype m_lines = 0;
    QByteArray m_buffer;
    qsizetype m_start = 0;
    bool m_eof = false;
    bool m_unterminated = false;
};
