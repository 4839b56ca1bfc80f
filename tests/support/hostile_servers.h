// Servers that behave as a hostile one would, on 127.0.0.1, for the tests of the uploader's bounds.
// Each speaks just enough HTTP (as an S3 store reached path-style) to lead a client on, from its own
// threads, so a test may drive pictora-cli against it while it waits.
#pragma once

#include <QString>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace pictora::test {

class HostileServer {
public:
    enum class Kind {
        Trickle,        // every reply's body comes two bytes a second, for ever
        Steady,         // every reply's body comes fast enough (8 KiB a second), for ever
        EndlessTokens,  // every listing page says there is another, under a new token each time
        RepeatedTokens, // every listing page says there is another, under the same token
        DeepXml,        // every listing is 24 MB of elements nested inside each other
        TrickleUploads, // an empty folder, but the answer to every upload comes two bytes a second
    };
    explicit HostileServer(Kind kind);
    ~HostileServer();
    HostileServer(const HostileServer&) = delete;
    HostileServer& operator=(const HostileServer&) = delete;

    // Empty when it listens; else why not.
    const QString& unavailable() const { return unavailable_; }
    QString endpoint() const; // http://127.0.0.1:PORT
    int requests() const { return requests_; }
    // Closes every connection and takes no more: whatever waits on it ends.
    void stop() { stop_ = true; }

private:
    void serve(int socket);
    // Sends all of bytes unless the client goes or the server stops; false then.
    bool sendAll(int socket, const char* data, std::size_t size);

    Kind kind_;
    int listener_ = -1;
    int port_ = 0;
    QString unavailable_;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::atomic<int> token_{0};
    std::thread acceptor_;
    std::mutex mutex_;
    std::vector<std::thread> sessions_; // guarded by mutex_
};

} // namespace pictora::test
