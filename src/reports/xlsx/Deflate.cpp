/*
 * Builds raw deflate data for zip entries in pieces with zlib. Deflater gathers input in m_pending
 * and compresses it in pump once 256 KiB has built up or a piece is finished. pump updates the
 * uncompressed CRC-32 and length and stores output in 64 KiB chunks of a Deflated. After finish
 * the deflater refuses further calls. Deflated::append joins later pieces, combining their CRCs.
 */
#include "reports/xlsx/Deflate.h"

#include "common/AppError.h"

#include <zlib.h>

#include <utility>

namespace xlsx::detail {

namespace {

constexpr qsizetype PendingLimit = 256 * 1024;

[[noreturn]] void failCompressing()
{
    throw AppError(QStringLiteral("Não foi possível comprimir o livro Excel em memória."));
}

} // namespace

void Deflated::append(const Deflated& next)
{
    chunks.insert(chunks.end(), next.chunks.begin(), next.chunks.end());
    // crc32_combine needs the length of the appended data to merge the two checksums without
    // rereading it.
    crc = quint32(crc32_combine(uLong(crc), uLong(next.crc), z_off_t(next.size)));
    size += next.size;
}

qint64 Deflated::compressedSize() const
{
    qint64 n = 0;
    for (const QByteArray& c : chunks)
        n += c.size();
    return n;
}

struct Deflater::Stream
{
    z_stream z{};
    bool ready = false;
};

Deflater::Deflater(int level) : m_stream(std::make_unique<Stream>())
{
    // Negative window bits: raw deflate, as a zip entry holds it.
    if (deflateInit2(&m_stream->z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        failCompressing();
    m_stream->ready = true;
    // crc32(0, nullptr, 0) yields zlib's starting CRC value.
    m_out.crc = quint32(crc32(0, nullptr, 0));
}

Deflater::~Deflater()
{
    // ready is false when initialisation failed or finishedCopy ended the stream, which avoids a
    // second deflateEnd.
    if (m_stream->ready)
        deflateEnd(&m_stream->z);
}

void Deflater::write(QByteArrayView bytes)
{
    if (m_finished)
        failCompressing();
    m_pending.append(bytes.data(), bytes.size());
    if (m_pending.size() >= PendingLimit)
        pump(Z_NO_FLUSH);
}

void Deflater::written()
{
    if (m_finished)
        failCompressing();
    if (m_pending.size() >= PendingLimit)
        pump(Z_NO_FLUSH);
}

void Deflater::pump(int flush)
{
    z_stream& z = m_stream->z;
    m_out.crc =
        quint32(crc32(uLong(m_out.crc), reinterpret_cast<const Bytef*>(m_pending.constData()),
                      uInt(m_pending.size())));
    m_out.size += m_pending.size();
    z.next_in = reinterpret_cast<Bytef*>(m_pending.data());
    z.avail_in = uInt(m_pending.size());
    char chunk[64 * 1024];
    for (;;) {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        const int rc = deflate(&z, flush);
        if (rc == Z_STREAM_ERROR)
            failCompressing();
        if (z.avail_out < sizeof chunk)
            m_out.chunks.emplace_back(chunk, qsizetype(sizeof chunk - z.avail_out));
        // Done once the input is taken and the flush has left no output behind.
        if (z.avail_out != 0 && z.avail_in == 0 && (flush != Z_FINISH || rc == Z_STREAM_END))
            break;
    }
    m_pending.clear();
}

Deflated Deflater::finish(bool last)
{
    if (m_finished)
        failCompressing();
    // Z_SYNC_FLUSH ends the piece on a byte boundary without a final block, so a later piece can
    // follow it.
    pump(last ? Z_FINISH : Z_SYNC_FLUSH);
    m_finished = true;
    return std::exchange(m_out, Deflated());
}

Deflated Deflater::finishedCopy(bool last) const
{
    if (m_finished)
        failCompressing();
    Deflater copy;
    // The fresh stream is released before deflateCopy overwrites it, and ready is cleared so that
    // a failed copy is not ended twice.
    deflateEnd(&copy.m_stream->z);
    copy.m_stream->ready = false;
    if (deflateCopy(&copy.m_stream->z, &m_stream->z) != Z_OK)
        failCompressing();
    copy.m_stream->ready = true;
    // Bytes not yet compressed must go along, or the copy would miss them.
    copy.m_pending = m_pending;
    copy.m_out = m_out;
    return copy.finish(last);
}

Deflated Deflater::compress(QByteArrayView bytes, bool last, int level)
{
    Deflater z(level);
    z.write(bytes);
    return z.finish(last);
}

} // namespace xlsx::detail
