/*
 * Runs a small HTTP server on the loopback address whose answers strain a storage client: bodies
 * that hardly move, listings that never finish and XML nested without end. The constructor opens
 * the listener and starts an acceptor thread, which gives each connection a thread of its own
 * running serve. The kind chosen at construction decides how serve answers each request head. The
 * threads share stop_, and their poll and sleep waits are cut into short steps so that they look
 * at it often; the destructor sets it and joins them all.
 */
#include "support/hostile_servers.h"

#include <QByteArray>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace pictora::test {
namespace {

// The longest single poll or sleep before stop_ is looked at again. A longer step makes the
// destructor slower.
constexpr auto Step = std::chrono::milliseconds(100);

// A negative length leaves out Content-Length and announces that the connection will close, which
// is then what marks the end of the body.
QByteArray Head(const char* status, qint64 length) {
    QByteArray h = QByteArray("HTTP/1.1 ") + status + "\r\nContent-Type: application/xml\r\n";
    h += length >= 0 ? "Content-Length: " + QByteArray::number(length) + "\r\n"
                     : QByteArray("Connection: close\r\n");
    return h + "\r\n";
}

QByteArray Reply(const char* status, const QByteArray& body) {
    return Head(status, body.size()) + body;
}

} // namespace

HostileServer::HostileServer(Kind kind) : kind_(kind) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // The port is left 0, so the system picks a free one and getsockname reads it back; servers
    // running side by side do not collide. On failure no thread starts, and unavailable_ says why.
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        listen(listener_, 16) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        unavailable_ = QStringLiteral("cannot listen on 127.0.0.1");
        return;
    }
    port_ = ntohs(a.sin_port);
    acceptor_ = std::thread([this] {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(Step.count())) <= 0) continue;
            const int s = accept(listener_, nullptr, nullptr);
            if (s < 0) continue;
            // Guards the list while a session is added. The destructor can walk it without the
            // lock because the acceptor, the only one to add to it, has been joined by then.
            std::lock_guard lock(mutex_);
            sessions_.emplace_back([this, s] {
                serve(s);
                close(s);
            });
        }
    });
}

HostileServer::~HostileServer() {
    // The order matters: once the acceptor has ended no session can be added, so the loop joins
    // them all, and the listener is closed only when nothing polls it any more.
    stop_ = true;
    if (acceptor_.joinable()) acceptor_.join();
    for (std::thread& t : sessions_)
        t.join();
    if (listener_ >= 0) close(listener_);
}

QString HostileServer::endpoint() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(port_);
}

// Sends everything, over several calls if the socket takes only part, and returns false when the
// server is stopping or the peer has gone. MSG_NOSIGNAL turns a closed connection into an error
// instead of a SIGPIPE that would end the test process.
bool HostileServer::sendAll(int socket, const char* data, std::size_t size) {
    while (size > 0) {
        if (stop_) return false;
        pollfd p{socket, POLLOUT, 0};
        if (poll(&p, 1, static_cast<int>(Step.count())) <= 0) continue;
        const ssize_t n = send(socket, data, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void HostileServer::serve(int socket) {
    QByteArray in;
    while (!stop_) {
        // One request's head (its body, if any, is read and dropped with the next head's bytes).
        qsizetype end;
        while ((end = in.indexOf("\r\n\r\n")) < 0) {
            // A client that sends over 1 MiB without finishing a head is dropped, which bounds the
            // buffer.
            if (stop_ || in.size() > 1 << 20) return;
            pollfd p{socket, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(Step.count())) <= 0) continue;
            char buffer[16384];
            const ssize_t n = recv(socket, buffer, sizeof buffer, 0);
            if (n <= 0) return;
            in.append(buffer, n);
        }
        const QByteArray head = in.left(end);
        // Bytes after the blank line stay in the buffer, so requests that arrive together on one
        // connection are answered in turn.
        in.remove(0, end + 4);
        ++requests_;
        const QByteArray line = head.left(head.indexOf("\r\n"));
        const bool listing = line.contains("list-type=2");
        const QByteArray missing =
            Reply("404 Not Found", "<?xml version=\"1.0\"?><Error><Code>NoSuchKey</Code></Error>");
        switch (kind_) {
        // Only uploads are slowed: a listing gets an empty result and other requests a 404, both
        // at once, while PUT falls through to the trickle.
        case Kind::TrickleUploads:
            if (!line.startsWith("PUT")) {
                const QByteArray empty =
                    listing ? Reply("200 OK", "<?xml version=\"1.0\"?><ListBucketResult><IsTruncated>false"
                                              "</IsTruncated></ListBucketResult>")
                            : missing;
                if (!sendAll(socket, empty.constData(), static_cast<std::size_t>(empty.size()))) return;
                break;
            }
            [[fallthrough]];
        case Kind::Trickle:
        case Kind::Steady: {
            // Promises 1 GiB, so the client keeps waiting for more. The answer begins as soon as
            // the head is read, even if an upload's body is still arriving.
            const QByteArray h = Head("200 OK", qint64{1} << 30);
            if (!sendAll(socket, h.constData(), static_cast<std::size_t>(h.size()))) return;
            const bool trickle = kind_ != Kind::Steady;
            const QByteArray piece(trickle ? 2 : 2048, 'x');
            const auto pause = trickle ? std::chrono::milliseconds(1000) : std::chrono::milliseconds(250);
            for (;;) {
                if (!sendAll(socket, piece.constData(), static_cast<std::size_t>(piece.size()))) return;
                // The pause is rounded up to whole steps: 1000 ms takes ten, but 250 ms takes
                // three, so the steady kind sends 2048 bytes about every 300 ms, nearly 7 kB a
                // second. The outer loop ends only when a send fails or the server stops.
                for (auto waited = std::chrono::milliseconds(0); waited < pause; waited += Step) {
                    if (stop_) return;
                    std::this_thread::sleep_for(Step);
                }
            }
        }
        case Kind::EndlessTokens:
        case Kind::RepeatedTokens: {
            if (!listing) {
                if (!sendAll(socket, missing.constData(), static_cast<std::size_t>(missing.size()))) return;
                break;
            }
            // Each page claims to be truncated and lists nothing. The repeated kind gives the same
            // token again, which a client can notice by comparing; the endless kind counts on
            // (page-1, page-2), so only a limit on pages or time ends the listing.
            const QByteArray token =
                kind_ == Kind::RepeatedTokens ? QByteArray("again") : "page-" + QByteArray::number(++token_);
            const QByteArray page =
                Reply("200 OK", "<?xml version=\"1.0\"?><ListBucketResult><IsTruncated>true</IsTruncated>"
                                "<NextContinuationToken>" +
                                    token + "</NextContinuationToken></ListBucketResult>");
            if (!sendAll(socket, page.constData(), static_cast<std::size_t>(page.size()))) return;
            break;
        }
        case Kind::DeepXml: {
            if (!listing) {
                if (!sendAll(socket, missing.constData(), static_cast<std::size_t>(missing.size()))) return;
                break;
            }
            // Each "<a>" opens one more level; never closed, a reader that follows them all keeps
            // every level in mind.
            constexpr int Levels = 1 << 23; // 24 MiB, under the listing bound
            const QByteArray first = "<?xml version=\"1.0\"?><ListBucketResult>";
            const QByteArray block = QByteArray("<a>").repeated(4096);
            // The length is exact, the opening plus 3 bytes a level, so the reply is complete as
            // HTTP and only its XML is left open.
            const QByteArray h = Head("200 OK", first.size() + qint64{Levels} * 3) + first;
            if (!sendAll(socket, h.constData(), static_cast<std::size_t>(h.size()))) return;
            // 8388608 levels in blocks of 4096 make 2048 sends of 12 KiB, so the server never
            // holds the whole body itself.
            for (int i = 0; i < Levels / 4096; ++i)
                if (!sendAll(socket, block.constData(), static_cast<std::size_t>(block.size()))) return;
            break;
        }
        }
    }
}

} // namespace pictora::test
