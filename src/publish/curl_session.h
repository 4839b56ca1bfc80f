// What every remote kind shares of libcurl: one handle kept open between requests, our own short
// polling loop, bounded collection of replies and reading of what is sent.
#pragma once

#include "publish/remote.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <utility>
#include <vector>

namespace pictora::publish {

// Bytes read and sent at a time: fewer, larger blocks cost less on a fast line.
constexpr long UploadBlock = 256 * 1024;

void CurlGlobalInit();

struct CurlList {
    curl_slist* list = nullptr;
    CurlList() = default;
    CurlList(const CurlList&) = delete;
    CurlList& operator=(const CurlList&) = delete;
    ~CurlList() { curl_slist_free_all(list); }
    void add(const QString& s) { list = curl_slist_append(list, s.toUtf8().constData()); }
};

// Bytes collected up to a bound; past it the transfer is ended (libcurl then reports a write error).
struct Collected {
    QByteArray bytes;
    qint64 limit = 0;
    bool overflow = false;
};
size_t CollectBytes(char* data, size_t size, size_t count, void* user);
size_t Discard(char*, size_t size, size_t count, void*);

// A file (or bytes) being sent; every byte read goes through the sink first, when there is one, and
// only once, also when libcurl rewinds (an HTTP login may need the body again).
struct Source {
    QIODevice* device = nullptr;
    const RemoteFolder::Sink* sink = nullptr;
    qint64 fed = 0; // bytes the sink has had
};
size_t ReadSource(char* buffer, size_t size, size_t count, void* user);
int SeekSource(void* user, curl_off_t offset, int origin);
int ReportProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow);

// One libcurl handle and the multi handle that keeps its connection open between requests.
class CurlSession {
public:
    CurlSession();
    ~CurlSession();
    CurlSession(const CurlSession&) = delete;
    CurlSession& operator=(const CurlSession&) = delete;

    // Resets the handle for a new request to url (keeping the connection) with the settings every
    // request has: no signals, no trace (it would show the login), timeouts, replies discarded.
    // deadline: the most the whole request may take (zero: as long as it keeps moving).
    void prepare(const QString& url, const Connection& connection,
                 std::chrono::milliseconds deadline = std::chrono::milliseconds::zero());
    // Runs the prepared request, first waiting out a pause the connection's retry policy asks for
    // (cancelled by the request's progress saying so). The loop is ours rather than
    // curl_easy_perform's: between an FTP reply and the data connection it opens, libcurl can be
    // left with nothing to wait on but its one-second poll, which cost a second on every other file;
    // a short poll keeps it moving. It also keeps the request within its bounds: one that moves
    // fewer than the connection's minRate bytes a second over its stallTimeout, or outlasts its
    // deadline, ends with CURLE_OPERATION_TIMEDOUT and timedOut().
    CURLcode run(const Progress* progress = nullptr);
    // Whether the last request was ended by its bounds rather than by libcurl.
    bool timedOut() const { return timedOut_; }
    // The failure a request's result means (Failure::Slow when its bounds ended it).
    Failure failureOf(CURLcode rc, long reply) const;
    // libcurl's own words on the last failure.
    QString errorText(CURLcode rc) const;

    CURL* curl = nullptr;

private:
    // Whether the request, started at start, is still within its bounds; keeps what it needs.
    bool withinBounds(std::chrono::steady_clock::time_point start);

    CURLM* multi_ = nullptr;
    char errors_[CURL_ERROR_SIZE] = {};
    std::shared_ptr<RetryPolicy> retry_;
    std::chrono::milliseconds deadline_{};
    std::chrono::seconds window_{30};
    qint64 minRate_ = 0;
    // Bytes moved so far, sampled a few times a second, as far back as the window reaches.
    std::vector<std::pair<std::chrono::steady_clock::time_point, qint64>> samples_;
    bool timedOut_ = false;
};

// The deadline of sending size bytes: connecting, then the whole at the slowest rate allowed.
std::chrono::milliseconds UploadDeadline(const Connection& connection, qint64 size);

// Sends bytes under name through a folder's upload().
void UploadBytesThrough(RemoteFolder& folder, const QByteArray& bytes, const QString& name);

} // namespace pictora::publish
