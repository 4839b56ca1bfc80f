// Opening and reading picture files without ever blocking on something that is not a plain file (a
// named pipe given a picture's name must not hang the pass).
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>

namespace pictora {

// Owns one open file descriptor and closes it however the scope is left.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int get() const { return fd_; }
    // Hands the descriptor over to a new owner.
    int release() { return std::exchange(fd_, -1); }
    void reset();

private:
    int fd_ = -1;
};

// A read-only descriptor of the regular file at path; not open when there is none.
FileDescriptor OpenPictureFile(const QString& path);

// The bytes of the regular file at path; nothing when it is not a regular file, cannot be read, or is
// larger than maxBytes.
std::optional<QByteArray> ReadPictureFile(const QString& path, std::int64_t maxBytes);

} // namespace pictora
