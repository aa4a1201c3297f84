#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <memory>
#include <vector>

namespace xlsx::detail {

// Raw deflate data of a part (or of a piece of one) with the CRC-32 and length of what it
// holds. Pieces compressed one after another join into one part: every piece but the last
// ends on a byte boundary without the final-block mark, and no piece refers back into the
// one before it.
struct Deflated
{
    // Held in pieces of a few tens of kilobytes: one block of the whole would be copied
    // each time it grew, and joining parts would copy it again.
    std::vector<QByteArray> chunks;
    quint32 crc = 0;
    qint64 size = 0; // uncompressed

    qint64 compressedSize() const;

    // Appends a piece made after this one.
    void append(const Deflated& next);
};

// Compresses text as it comes, so that a large part is never held uncompressed.
class Deflater
{
public:
    // The fastest level by default: the bulk of a report is repetitive markup that it
    // still shrinks about tenfold, at a fraction of the default level's time.
    explicit Deflater(int level = 1);
    ~Deflater();
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    void write(QByteArrayView bytes);
    // Text appended here goes with what write() was given; call written() after.
    QByteArray& buffer() { return m_pending; }
    void written();
    qint64 size() const { return m_out.size; }
    // Ends the piece: `last` marks the final block of the part. The deflater is spent.
    // Throws AppError.
    Deflated finish(bool last);
    // The piece as it would end now, leaving this deflater open for more.
    Deflated finishedCopy(bool last) const;

    // The whole cycle for one piece held in memory.
    static Deflated compress(QByteArrayView bytes, bool last, int level = 1);

private:
    void pump(int flush);

    struct Stream;
    std::unique_ptr<Stream> m_stream;
    QByteArray m_pending; // gathered before compressing, for fewer deflate calls
    Deflated m_out;
    bool m_finished = false;
};

} // namespace xlsx::detail
