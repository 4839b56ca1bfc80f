/*
 * Builds a stored ZIP archive through positional writes to one descriptor, with a table-driven
 * CRC-32 and little-endian record building beneath it. Adding an entry writes its local header
 * with the CRC left zero, then the data, then goes back to fill in the CRC and queues the entry
 * for the central directory. The running offset at_ is shared by these steps: it places the next
 * write and gives each entry the position the directory later quotes. Entries are added one after
 * another, and finish() comes once after the last, since it writes the directory from the queued
 * entries.
 */
#include "creation/zipwriter.h"

#include "model/safefile.h"

#include <QFile>

#include <array>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pictora {
namespace {

constexpr std::uint32_t Max32 = 0xFFFFFFFFu;
constexpr std::uint16_t Max16 = 0xFFFFu;
constexpr std::uint16_t Utf8Names = 1u << 11;
constexpr std::uint16_t StoredVersion = 20;  // 2.0: what every reader takes (stored, UTF-8 flag)
constexpr std::uint16_t Zip64Version = 45;   // 4.5: ZIP64 fields
constexpr std::uint16_t MadeOnUnix = 3 << 8; // so readers take the file modes from the entries
constexpr std::uint32_t RegularFileMode = 0100644u << 16;

// Slice-by-8 tables: eight bytes a step, several times faster than a byte at a time.
using Tables = std::array<std::array<std::uint32_t, 256>, 8>;
// t[0] advances the CRC by one byte; t[s][i] is the effect of byte i with s zero bytes after it,
// which lets eight lookups be combined by XOR. The static is built on the first call, and C++
// makes that initialisation thread-safe.
const Tables& CrcTables() {
    static const Tables t = [] {
        Tables t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[0][i] = c;
        }
        for (std::size_t i = 0; i < 256; ++i)
            for (std::size_t s = 1; s < 8; ++s)
                t[s][i] = (t[s - 1][i] >> 8) ^ t[0][t[s - 1][i] & 0xFF];
        return t;
    }();
    return t;
}

// Collects a record in memory, low byte first whatever the machine's byte order: u32(0x04034b50)
// gives 50 4B 03 04, the "PK" signature. The calls chain, so a header reads in field order.
class Bytes {
public:
    Bytes& u16(std::uint16_t v) {
        b_ += char(v & 0xFF);
        b_ += char(v >> 8);
        return *this;
    }
    Bytes& u32(std::uint32_t v) { return u16(std::uint16_t(v & 0xFFFF)).u16(std::uint16_t(v >> 16)); }
    Bytes& u64(std::uint64_t v) { return u32(std::uint32_t(v & Max32)).u32(std::uint32_t(v >> 32)); }
    Bytes& raw(const QByteArray& v) {
        b_ += v;
        return *this;
    }
    const QByteArray& bytes() const { return b_; }

private:
    QByteArray b_;
};

// The MS-DOS date and time of a moment in local time, as ZIP keeps them (two-second steps, from 1980).
void DosStamp(std::int64_t seconds, std::uint16_t& time, std::uint16_t& date) {
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    // Years in tm count from 1900, so 80 is 1980. A time that cannot be converted gets the same
    // earliest stamp.
    if (!localtime_r(&t, &tm) || tm.tm_year < 80) {
        time = 0;
        date = (1 << 5) | 1; // 1980-01-01
        return;
    }
    if (tm.tm_year > 207) { // the last moment the fields can hold: 2107-12-31 23:59:58
        time = std::uint16_t((23 << 11) | (59 << 5) | 29);
        date = std::uint16_t((127 << 9) | (12 << 5) | 31);
        return;
    }
    // 13:45:31 becomes 13<<11 | 45<<5 | 15 = 28079, which reads back as 13:45:30.
    time = std::uint16_t((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
    // 5 March 2024 becomes 44<<9 | 3<<5 | 5 = 22629; tm_mon counts from 0, hence the + 1.
    date = std::uint16_t(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
}

int PWrite(int fd, const char* data, std::size_t size, std::uint64_t at) {
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        // A write that makes no progress counts as EIO, or the loop would never end.
        if (n <= 0) return n < 0 ? errno : EIO;
        data += n;
        size -= static_cast<std::size_t>(n);
        at += static_cast<std::uint64_t>(n);
    }
    return 0;
}

} // namespace

std::uint32_t Crc32(std::uint32_t crc, const void* data, std::size_t size) {
    const Tables& t = CrcTables();
    const auto* p = static_cast<const unsigned char*>(data);
    // The inversion here undoes the one at the return, so a result can be passed back in to
    // continue over the next block.
    crc = ~crc;
    while (size >= 8) {
        const std::uint32_t lo = crc ^ (std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 |
                                        std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24);
        // The first of the eight bytes has seven after it and so uses t[7]; the last uses t[0].
        crc = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^
              t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
        p += 8;
        size -= 8;
    }
    while (size-- > 0)
        crc = t[0][(crc ^ *p++) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

ZipWriter::ZipWriter(int fd, bool forceZip64) : fd_(fd), force64_(forceZip64) {}

int ZipWriter::put(const char* data, std::size_t size) {
    if (const int error = PWrite(fd_, data, size, at_)) return error;
    // Moves on only after the whole block is written, so at_ stays the archive's length so far.
    at_ += size;
    return 0;
}

int ZipWriter::begin(Entry& e) {
    e.offset = at_;
    // 0xFFFFFFFF itself marks a size held in the ZIP64 field, so a file of exactly that size needs
    // the long form too.
    const bool big = force64_ || e.size >= Max32;
    Bytes h;
    h.u32(0x04034b50).u16(big ? Zip64Version : StoredVersion).u16(Utf8Names).u16(0).u16(e.time).u16(e.date);
    h.u32(0); // the CRC, written once the data is
    h.u32(big ? Max32 : std::uint32_t(e.size)).u32(big ? Max32 : std::uint32_t(e.size));
    // The extra field's 20 bytes are its id and length (4) and two 64-bit sizes (16), equal
    // because the data is stored.
    h.u16(std::uint16_t(e.name.size())).u16(big ? 20 : 0).raw(e.name);
    if (big) h.u16(0x0001).u16(16).u64(e.size).u64(e.size);
    return put(h.bytes().constData(), static_cast<std::size_t>(h.bytes().size()));
}

int ZipWriter::end(Entry& e) {
    Bytes crc;
    crc.u32(e.crc);
    // The CRC stands 14 bytes into the local header: signature 4, then five 16-bit fields. Writing
    // there directly leaves at_ at the end of the data.
    if (const int error = PWrite(fd_, crc.bytes().constData(), 4, e.offset + 14)) return error;
    // Queued only once data and CRC are written, so entries() counts complete entries. The move
    // leaves the caller's e unusable.
    central_.push_back(std::move(e));
    return 0;
}

int ZipWriter::addBytes(const QString& name, const QByteArray& bytes, std::int64_t modified) {
    Entry e;
    e.name = name.toUtf8();
    e.size = static_cast<std::uint64_t>(bytes.size());
    DosStamp(modified, e.time, e.date);
    if (const int error = begin(e)) return error;
    e.crc = Crc32(0, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    if (const int error = put(bytes.constData(), static_cast<std::size_t>(bytes.size()))) return error;
    return end(e);
}

int ZipWriter::addFile(const QString& name, const QString& path, const std::atomic<bool>* stop) {
    // O_NONBLOCK keeps the open from waiting on a FIFO with no writer, before the type check below
    // can refuse it.
    UniqueFd in(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!in.valid()) return errno;
    struct stat st {};
    if (::fstat(in.get(), &st) != 0) return errno;
    if (!S_ISREG(st.st_mode)) return FileNotRegular;
    Entry e;
    e.name = name.toUtf8();
    e.size = static_cast<std::uint64_t>(st.st_size);
    DosStamp(st.st_mtim.tv_sec, e.time, e.date);
    if (const int error = begin(e)) return error;
    // The bytes the file had when it was looked at: a file that grows meanwhile is cut there, one that
    // shrinks cannot be stored as its header says.
    std::vector<char> buffer(std::size_t{1} << 20);
    std::uint64_t left = e.size;
    while (left > 0) {
        // Checked before each block of up to 1 MiB, so a large file can be cancelled midway.
        if (stop && stop->load()) return ECANCELED;
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size()));
        const ssize_t n = ::read(in.get(), buffer.data(), want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return FileCutShort;
        e.crc = Crc32(e.crc, buffer.data(), static_cast<std::size_t>(n));
        if (const int error = put(buffer.data(), static_cast<std::size_t>(n))) return error;
        left -= static_cast<std::uint64_t>(n);
    }
    return end(e);
}

int ZipWriter::finish() {
    const std::uint64_t start = at_;
    for (const Entry& e : central_) {
        const bool bigSize = force64_ || e.size >= Max32;
        const bool bigOffset = force64_ || e.offset >= Max32;
        Bytes extra;
        // Only values whose 32-bit field holds the marker go here, sizes before offset. A small
        // file starting past 4 GiB has just its offset: 8 bytes, 12 with the id and length.
        if (bigSize) extra.u64(e.size).u64(e.size);
        if (bigOffset) extra.u64(e.offset);
        Bytes h;
        h.u32(0x02014b50).u16(MadeOnUnix | Zip64Version);
        h.u16(bigSize || bigOffset ? Zip64Version : StoredVersion)
            .u16(Utf8Names)
            .u16(0)
            .u16(e.time)
            .u16(e.date);
        h.u32(e.crc)
            .u32(bigSize ? Max32 : std::uint32_t(e.size))
            .u32(bigSize ? Max32 : std::uint32_t(e.size));
        const auto extraSize =
            static_cast<std::uint16_t>(extra.bytes().isEmpty() ? 0 : extra.bytes().size() + 4);
        h.u16(std::uint16_t(e.name.size())).u16(extraSize).u16(0).u16(0).u16(0).u32(RegularFileMode);
        h.u32(bigOffset ? Max32 : std::uint32_t(e.offset)).raw(e.name);
        if (extraSize) h.u16(0x0001).u16(std::uint16_t(extra.bytes().size())).raw(extra.bytes());
        if (const int error = put(h.bytes().constData(), static_cast<std::size_t>(h.bytes().size())))
            return error;
    }
    const std::uint64_t size = at_ - start;
    const std::uint64_t count = central_.size();
    const bool big = force64_ || count >= Max16 || size >= Max32 || start >= Max32;
    Bytes tail;
    if (big) {
        const std::uint64_t record = at_;
        // 44 is the length of what follows this length field: 2 + 2 + 4 + 4 + four 64-bit values.
        tail.u32(0x06064b50).u64(44).u16(MadeOnUnix | Zip64Version).u16(Zip64Version).u32(0).u32(0);
        tail.u64(count).u64(count).u64(size).u64(start);
        // The locator gives the position of the ZIP64 end record, taken before the record was
        // appended.
        tail.u32(0x07064b50).u32(0).u64(record).u32(1);
    }
    const auto count16 = static_cast<std::uint16_t>(big && count >= Max16 ? Max16 : count);
    tail.u32(0x06054b50).u16(0).u16(0).u16(count16).u16(count16);
    tail.u32(big && size >= Max32 ? Max32 : std::uint32_t(size));
    // In the long form the start is given as the marker even when it would fit, which sends
    // readers to the ZIP64 record.
    tail.u32(big ? Max32 : std::uint32_t(start)).u16(0);
    return put(tail.bytes().constData(), static_cast<std::size_t>(tail.bytes().size()));
}

} // namespace pictora
