#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

// Files the user keeps (reports, photos, mail drafts) are written so that a
// reader sees the old file or the complete new one, never a part of either:
// the data goes to a temporary file of a unique name created in the target's
// folder (exclusively, never through a symlink or an existing path), which is
// then renamed over the target. A file replaced keeps its permission bits;
// concurrent saves on one target each succeed and the last rename wins.
class AtomicSaveFile
{
public:
    explicit AtomicSaveFile(QString path);
    // Removes the temporary file unless committed.
    ~AtomicSaveFile();
    AtomicSaveFile(const AtomicSaveFile&) = delete;
    AtomicSaveFile& operator=(const AtomicSaveFile&) = delete;

    // Creates the temporary file. Throws AppError.
    void open();
    // Appends to the temporary file. Throws AppError.
    void write(const char* data, qint64 size);
    void write(const QByteArray& bytes) { write(bytes.constData(), bytes.size()); }
    // Flushes the data to disk and puts the file in place of the target.
    // Throws AppError, leaving the target as it was.
    void commit();

    const QString& path() const { return m_path; }

    // The whole cycle for data held in memory.
    static void save(const QString& path, const QByteArray& bytes);

private:
    [[noreturn]] void fail(const QString& why);
    void discard();

    QString m_path;
    QByteArray m_temporary; // encoded file name
    int m_fd = -1;
};

// Creates a new file of a unique name in `folder`: `prefix`, six random
// characters, `suffix`; exclusively (O_EXCL, no symlink followed) with the
// given mode (before the umask). Returns the open descriptor and sets `path`,
// or -1 with errno set.
int createUniqueFile(const QString& folder, const QString& prefix, const QString& suffix,
                     mode_t mode, QString& path);
