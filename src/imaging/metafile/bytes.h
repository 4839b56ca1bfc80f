// Bounds-checked little-endian reads from a block of metafile bytes. A read outside the block gives
// zero, so a record can never make the player look past its own end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace pictora::metafile {

class Bytes {
public:
    Bytes() = default;
    Bytes(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}

    std::size_t size() const { return size_; }
    const unsigned char* data() const { return data_; }
    // Whether [offset, offset + count) lies inside the block, without overflow.
    bool has(std::size_t offset, std::size_t count) const {
        return offset <= size_ && count <= size_ - offset;
    }
    Bytes sub(std::size_t offset, std::size_t count) const {
        return has(offset, count) ? Bytes(data_ + offset, count) : Bytes();
    }

    std::uint8_t u8(std::size_t o) const { return has(o, 1) ? data_[o] : 0; }
    std::uint16_t u16(std::size_t o) const {
        return has(o, 2) ? static_cast<std::uint16_t>(data_[o] | (data_[o + 1] << 8)) : 0;
    }
    std::int16_t i16(std::size_t o) const { return static_cast<std::int16_t>(u16(o)); }
    std::uint32_t u32(std::size_t o) const {
        if (!has(o, 4)) return 0;
        return static_cast<std::uint32_t>(data_[o]) | (static_cast<std::uint32_t>(data_[o + 1]) << 8) |
               (static_cast<std::uint32_t>(data_[o + 2]) << 16) |
               (static_cast<std::uint32_t>(data_[o + 3]) << 24);
    }
    std::int32_t i32(std::size_t o) const { return static_cast<std::int32_t>(u32(o)); }
    float f32(std::size_t o) const {
        const std::uint32_t bits = u32(o);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }

private:
    const unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
};

} // namespace pictora::metafile
