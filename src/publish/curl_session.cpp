/*
 * Runs one libcurl request at a time for the remote kinds and supplies the callbacks that move its
 * bytes. A caller prepares the session, sets its own options on the handle, then calls run(),
 * which drives the transfer in short polls and checks its speed and deadline between them. The
 * result code, the error buffer and the timed-out flag stay in the session until the next
 * prepare(), so failureOf() and errorText() must be asked before that.
 */
#include "publish/curl_session.h"

#include "publish/retry_policy.h"

#include <QBuffer>

#include <algorithm>
#include <mutex>

namespace pictora::publish {

void CurlGlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// A block that would pass the limit is dropped whole: with a limit of 10 and 8 bytes held, a block
// of 3 sets overflow and the 8 stay. Returning fewer bytes than were offered is what makes libcurl
// stop.
size_t CollectBytes(char* data, size_t size, size_t count, void* user) {
    auto* c = static_cast<Collected*>(user);
    const auto n = static_cast<qint64>(size * count);
    if (c->bytes.size() + n > c->limit) {
        c->overflow = true;
        return 0;
    }
    c->bytes.append(data, static_cast<qsizetype>(n));
    return size * count;
}

size_t Discard(char*, size_t size, size_t count, void*) {
    return size * count;
}

size_t ReadSource(char* buffer, size_t size, size_t count, void* user) {
    auto* src = static_cast<Source*>(user);
    const qint64 at = src->device->pos();
    const qint64 n = src->device->read(buffer, static_cast<qint64>(size * count));
    if (n < 0) return CURL_READFUNC_ABORT;
    // Only bytes beyond fed are new to the sink. After 60 bytes were fed and a rewind to 0, a read
    // of 100 gives fresh = 0 + 100 - 60 = 40, the last 40 in the buffer. Positions are absolute,
    // so the device must start at 0.
    const qint64 fresh = at + n - src->fed;
    if (fresh > 0 && src->sink && *src->sink) {
        (*src->sink)(buffer + (n - fresh), fresh);
        src->fed += fresh;
    }
    return static_cast<size_t>(n);
}

// CANTSEEK lets libcurl look for another way to rewind, while FAIL ends the transfer.
int SeekSource(void* user, curl_off_t offset, int origin) {
    auto* src = static_cast<Source*>(user);
    if (origin != SEEK_SET || src->device->isSequential()) return CURL_SEEKFUNC_CANTSEEK;
    return src->device->seek(static_cast<qint64>(offset)) ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_FAIL;
}

int ReportProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow) {
    const Progress* p = static_cast<const Progress*>(user);
    return (*p && !(*p)(static_cast<qint64>(ulnow))) ? 1 : 0;
}

CurlSession::CurlSession() {
    CurlGlobalInit();
    curl = curl_easy_init();
    multi_ = curl_multi_init();
}

CurlSession::~CurlSession() {
    curl_easy_cleanup(curl);
    curl_multi_cleanup(multi_);
}

void CurlSession::prepare(const QString& url, const Connection& connection,
                          std::chrono::milliseconds deadline) {
    // Every option is lost here, so a caller's own options must be set after prepare().
    curl_easy_reset(curl); // keeps the open connection
    errors_[0] = 0;
    curl_easy_setopt(curl, CURLOPT_URL, url.toUtf8().constData());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errors_);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_VERBOSE, 0L); // its trace would show the login
    // libcurl's default is standard output, which belongs to the caller.
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Discard);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(connection.connectTimeout));
    curl_easy_setopt(curl, CURLOPT_UPLOAD_BUFFERSIZE, UploadBlock);
    // libcurl's own low-speed limit ("under N bytes a second for T seconds") is defeated by a server
    // that sends N bytes a second; run() holds the average over a window instead.
    retry_ = connection.retry;
    deadline_ = deadline;
    window_ = std::chrono::seconds(std::max(connection.stallTimeout, 1));
    minRate_ = std::max(connection.minRate, 1);
    timedOut_ = false;
}

// With timeouts of 20 and 30 s and a minRate of 1000, 1,000,000 bytes get 20 + 30 + 1000 = 1050 s.
// A negative size counts as 0.
std::chrono::milliseconds UploadDeadline(const Connection& connection, qint64 size) {
    const qint64 seconds = connection.connectTimeout + connection.stallTimeout +
                           std::max<qint64>(size, 0) / std::max(connection.minRate, 1);
    return std::chrono::seconds(seconds);
}

bool CurlSession::withinBounds(std::chrono::steady_clock::time_point start) {
    using namespace std::chrono;
    const auto now = steady_clock::now();
    if (deadline_ > milliseconds::zero() && now - start > deadline_) {
        qsnprintf(errors_, sizeof errors_, "> %lld s",
                  static_cast<long long>(duration_cast<seconds>(deadline_).count()));
        return false;
    }
    if (!samples_.empty() && now - samples_.back().first < milliseconds(200)) return true;
    curl_off_t down = 0, up = 0;
    curl_easy_getinfo(curl, CURLINFO_SIZE_DOWNLOAD_T, &down);
    curl_easy_getinfo(curl, CURLINFO_SIZE_UPLOAD_T, &up);
    const qint64 moved = static_cast<qint64>(down) + static_cast<qint64>(up);
    // The start counts as a sample of 0 bytes, so time spent connecting is part of the first
    // window.
    if (samples_.empty()) samples_.emplace_back(start, 0);
    samples_.emplace_back(now, moved);
    // The oldest sample kept is the last one at least a window back.
    const auto reach = now - window_;
    auto firstInWindow =
        std::find_if(samples_.begin(), samples_.end(), [&](const auto& s) { return s.first > reach; });
    // With a 30 s window, samples at 0, 10 and 20 s and now at 45 s, reach is 15 s: the sample at
    // 0 goes and the one at 10 stays, so the average spans at least a full window.
    if (firstInWindow - samples_.begin() > 1) samples_.erase(samples_.begin(), firstInWindow - 1);
    const auto& [then, movedThen] = samples_.front();
    if (now - then < window_) return true;
    const double seconds = duration<double>(now - then).count();
    if (static_cast<double>(moved - movedThen) >= static_cast<double>(minRate_) * seconds) return true;
    qsnprintf(errors_, sizeof errors_, "< %lld B/s, %lld s", static_cast<long long>(minRate_),
              static_cast<long long>(window_.count()));
    return false;
}

CURLcode CurlSession::run(const Progress* progress) {
    if (retry_ && !retry_->waitTurn([progress] { return progress && *progress && !(*progress)(0); }))
        return CURLE_ABORTED_BY_CALLBACK;
    if (curl_multi_add_handle(multi_, curl) != CURLM_OK) return CURLE_OUT_OF_MEMORY;
    CURLcode rc = CURLE_OK;
    samples_.clear();
    const auto start = std::chrono::steady_clock::now();
    for (int running = 1; running;) {
        if (curl_multi_perform(multi_, &running) != CURLM_OK) {
            rc = CURLE_OUT_OF_MEMORY;
            break;
        }
        if (!running) break;
        if (!withinBounds(start)) {
            // Taken out mid-transfer, the handle's connection is closed: nothing of it lingers.
            timedOut_ = true;
            rc = CURLE_OPERATION_TIMEDOUT;
            break;
        }
        curl_multi_poll(multi_, nullptr, 0, 5, nullptr);
    }
    int left = 0;
    // The loop empties the message queue even after a timeout, but then leaves the timeout result
    // in place.
    while (CURLMsg* m = curl_multi_info_read(multi_, &left))
        if (m->msg == CURLMSG_DONE && m->easy_handle == curl && !timedOut_) rc = m->data.result;
    // The handle must leave the multi handle on each way out of the loop, or the next run() could
    // not add it again.
    curl_multi_remove_handle(multi_, curl);
    return rc;
}

// The flag is asked first because ClassifyFailure() turns libcurl's own timeout into Lost.
Failure CurlSession::failureOf(CURLcode rc, long reply) const {
    return timedOut_ ? Failure::Slow : ClassifyFailure(rc, reply);
}

QString CurlSession::errorText(CURLcode rc) const {
    const QString s = QString::fromUtf8(errors_).trimmed();
    return s.isEmpty() ? QString::fromUtf8(curl_easy_strerror(rc)) : s;
}

void UploadBytesThrough(RemoteFolder& folder, const QByteArray& bytes, const QString& name) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    folder.upload(buffer, name, Progress(), RemoteFolder::Sink());
}

} // namespace pictora::publish
