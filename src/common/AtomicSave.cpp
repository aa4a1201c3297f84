/*
 * Writes a file through a temporary file beside it. open creates the temporary file with
 * createUniqueFile in the target's folder, write appends to its descriptor, and commit flushes it,
 * closes it and renames it over the target. The object holds the descriptor and the encoded
 * temporary name between these calls, which must come in that order. discard is run by open, fail
 * and the destructor; it closes and unlinks whatever is still held, so a throw at any step leaves
 * no temporary file behind.
 */
#include "common/AtomicSave.h"

#include "common/AppError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

int createUniqueFile(const QString& folder, const QString& prefix, const QString& suffix,
                     mode_t mode, QString& path)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const QString base = folder.isEmpty() ? QStringLiteral(".") : folder;
    // Up to 100 names are tried. Only a clash (EEXIST) moves on to the next name; any other open
    // failure returns at once with its errno.
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString random;
        for (int i = 0; i < 6; ++i)
            random += QLatin1Char(letters[QRandomGenerator::global()->bounded(62)]);
        const QString candidate = QDir(base).filePath(prefix + random + suffix);
        const int fd = ::open(QFile::encodeName(candidate).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) {
            path = candidate;
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    // When all 100 names were taken, the caller sees a clash, as the last open reported.
    errno = EEXIST;
    return -1;
}

AtomicSaveFile::AtomicSaveFile(QString path) : m_path(std::move(path))
{
}

AtomicSaveFile::~AtomicSaveFile()
{
    discard();
}

void AtomicSaveFile::discard()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    // This is cleared after a successful commit, so a committed file is never unlinked here.
    if (!m_temporary.isEmpty()) {
        ::unlink(m_temporary.constData());
        m_temporary.clear();
    }
}

void AtomicSaveFile::fail(const QString& why)
{
    discard();
    throw AppError(
        QStringLiteral("Não foi possível gravar o ficheiro \"%1\": %2").arg(m_path, why));
}

void AtomicSaveFile::open()
{
    discard();
    const QFileInfo target(m_path);
    // A symlink to a folder passes this check, because rename replaces the link itself.
    if (target.isDir() && !target.isSymLink())
        fail(QStringLiteral("é uma pasta."));
    QString temporary;
    // For /home/u/r.xlsx the temporary file is /home/u/.r.xlsx. followed by six random characters
    // and .tmp. It is in the same folder as the target, so the later rename stays on one file
    // system.
    const int fd = createUniqueFile(target.absolutePath(),
                                    QLatin1Char('.') + target.fileName() + QLatin1Char('.'),
                                    QStringLiteral(".tmp"), 0666, temporary);
    if (fd < 0)
        fail(errnoText(errno));
    m_fd = fd;
    m_temporary = QFile::encodeName(temporary);
    // A file replaced keeps its permission bits (its own, not a symlink's target's).
    struct stat existing;
    // lstat does not follow a symlink at the target. With no target, or one that is not a regular
    // file, the temporary file keeps 0666 less the umask.
    if (::lstat(QFile::encodeName(m_path).constData(), &existing) == 0 &&
        S_ISREG(existing.st_mode) && ::fchmod(m_fd, existing.st_mode & 07777) != 0)
        fail(errnoText(errno));
}

void AtomicSaveFile::write(const char* data, qint64 size)
{
    if (m_fd < 0)
        fail(QStringLiteral("o ficheiro não está aberto."));
    while (size > 0) {
        // write may take fewer bytes than asked. The loop advances by what was taken until
        // everything is written, and retries on EINTR.
        const ssize_t n = ::write(m_fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(errnoText(errno));
        }
        data += n;
        size -= n;
    }
}

void AtomicSaveFile::commit()
{
    if (m_fd < 0)
        fail(QStringLiteral("o ficheiro não está aberto."));
    if (::fsync(m_fd) != 0)
        fail(errnoText(errno));
    // m_fd is cleared before close, so a failed close cannot lead discard to close the same
    // descriptor again.
    const int fd = std::exchange(m_fd, -1);
    if (::close(fd) != 0)
        fail(errnoText(errno));
    // rename() replaces the target in one step, a symlink there included
    // (the link itself, never the file it points to).
    if (std::rename(m_temporary.constData(), QFile::encodeName(m_path).constData()) != 0)
        fail(errnoText(errno));
    // The temporary name is now the target, and clearing it keeps discard from unlinking that
    // name.
    m_temporary.clear();
}

void AtomicSaveFile::save(const QString& path, const QByteArray& bytes)
{
    // On any throw, the destructor removes the temporary file and the target stays as it was.
    AtomicSaveFile file(path);
    file.open();
    file.write(bytes);
    file.commit();
}
