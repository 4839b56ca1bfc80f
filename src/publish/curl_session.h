// What every remote kind shares of libcurl: one handle kept open between requests, our own short
// polling loop, bounded collection of replies and reading of what is sent.
#pragma once

#include "publish/remote.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <curl/curl.h>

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
    void prepare(const QString& url, const Connection& connection);
    // Runs the prepared request. The loop is ours rather than curl_easy_perform's: between an FTP
    // reply and the data connection it opens, libcurl can be left with nothing to wait on but its
    // one-second poll, which cost a second on every other file; a short poll keeps it moving.
    CURLcode run();
    // libcurl's own words on the last failure.
    QString errorText(CURLcode rc) const;

    CURL* curl = nullptr;

private:
    CURLM* multi_ = nullptr;
    char errors_[CURL_ERROR_SIZE] = {};
};

// Sends bytes under name through a folder's upload().
void UploadBytesThrough(RemoteFolder& folder, const QByteArray& bytes, const QString& name);

} // namespace pictora::publish

namespace pictora::publish {
// The FTP, FTPS and SFTP folder.
std::unique_ptr<RemoteFolder> OpenFileTransfer(const Target& target, const Connection& connection);
} // namespace pictora::publish
