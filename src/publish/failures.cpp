#include "publish/failures.h"

#include "publish/target.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace pictora::publish {
namespace {

// What each failure means for the upload.
struct Consequence {
    Failure failure;
    bool transient; // tried again, on this or another connection
    bool stops;     // no other file will fare better: the upload ends
};
constexpr std::array kConsequences{
    Consequence{Failure::Login, false, true},     Consequence{Failure::Connect, false, true},
    Consequence{Failure::Security, false, true},  Consequence{Failure::Lost, true, false},
    Consequence{Failure::Denied, false, true},    Consequence{Failure::NoFolder, false, true},
    Consequence{Failure::Full, false, true},      Consequence{Failure::Refused, false, true},
    Consequence{Failure::Local, false, false},    Consequence{Failure::NotFound, false, false},
    Consequence{Failure::TooLarge, false, false}, Consequence{Failure::Cancelled, false, false},
    Consequence{Failure::Slow, true, false},      Consequence{Failure::TooDeep, false, true},
    Consequence{Failure::Endless, false, true},
};

const Consequence& ConsequenceOf(Failure f) {
    return *std::find_if(kConsequences.begin(), kConsequences.end(),
                         [f](const Consequence& c) { return c.failure == f; });
}

// FTP replies that say more than libcurl's summary of them; looked at first.
struct ReplyRule {
    long from, to;
    Failure failure;
};
constexpr ReplyRule kFtpRepliesFirst[] = {
    {530, 530, Failure::Login}, {332, 332, Failure::Login}, // not logged in, need an account
    {452, 452, Failure::Full},  {552, 552, Failure::Full},  // storage or quota exhausted
    {400, 499, Failure::Lost},                              // "not now": worth another try
};
// FTP replies looked at when libcurl's result said nothing more definite.
constexpr ReplyRule kFtpRepliesLast[] = {
    {550, 550, Failure::Denied}, // no access
    {553, 553, Failure::Denied}, // name not allowed: cannot create
};

constexpr std::pair<CURLcode, Failure> kCurlCodes[] = {
    {CURLE_LOGIN_DENIED, Failure::Login},
    {CURLE_COULDNT_CONNECT, Failure::Connect},
    {CURLE_COULDNT_RESOLVE_HOST, Failure::Connect},
    {CURLE_COULDNT_RESOLVE_PROXY, Failure::Connect},
    {CURLE_UNSUPPORTED_PROTOCOL, Failure::Connect},
    {CURLE_PEER_FAILED_VERIFICATION, Failure::Security},
    {CURLE_SSL_CONNECT_ERROR, Failure::Security},
    {CURLE_SSL_CERTPROBLEM, Failure::Security},
    {CURLE_SSL_CIPHER, Failure::Security},
    {CURLE_SSL_CACERT_BADFILE, Failure::Security},
    {CURLE_USE_SSL_FAILED, Failure::Security},
    {CURLE_SSL_ISSUER_ERROR, Failure::Security},
    {CURLE_SSL_PINNEDPUBKEYNOTMATCH, Failure::Security},
    {CURLE_SSL_INVALIDCERTSTATUS, Failure::Security},
    {CURLE_ABORTED_BY_CALLBACK, Failure::Cancelled},
    {CURLE_REMOTE_DISK_FULL, Failure::Full},
    {CURLE_REMOTE_FILE_NOT_FOUND, Failure::NotFound},
    {CURLE_READ_ERROR, Failure::Local},
    {CURLE_OPERATION_TIMEDOUT, Failure::Lost},
    {CURLE_SEND_ERROR, Failure::Lost},
    {CURLE_RECV_ERROR, Failure::Lost},
    {CURLE_GOT_NOTHING, Failure::Lost},
    {CURLE_PARTIAL_FILE, Failure::Lost},
    {CURLE_FTP_ACCEPT_FAILED, Failure::Lost},
    {CURLE_FTP_ACCEPT_TIMEOUT, Failure::Lost},
    {CURLE_FTP_CANT_GET_HOST, Failure::Lost},
    {CURLE_FTP_WEIRD_PASV_REPLY, Failure::Lost},
    {CURLE_FTP_WEIRD_227_FORMAT, Failure::Lost},
    {CURLE_WEIRD_SERVER_REPLY, Failure::Lost},
    {CURLE_FTP_PORT_FAILED, Failure::Lost},
    {CURLE_SSL_SHUTDOWN_FAILED, Failure::Lost},
    {CURLE_AGAIN, Failure::Lost},
    {CURLE_SSH, Failure::Lost},
};

constexpr std::pair<long, Failure> kHttpStatuses[] = {
    {401, Failure::Login},
    {403, Failure::Denied},
    {404, Failure::NotFound},
    {507, Failure::Full},
    // The statuses that say "later": a request that took too long or came too often, a server busy
    // or between restarts. Every other status is a lasting answer.
    {408, Failure::Lost},
    {429, Failure::Lost},
    {500, Failure::Lost},
    {502, Failure::Lost},
    {503, Failure::Lost},
    {504, Failure::Lost},
};

std::optional<Failure> ByReply(const ReplyRule* begin, const ReplyRule* end, long reply) {
    const auto it =
        std::find_if(begin, end, [reply](const ReplyRule& r) { return reply >= r.from && reply <= r.to; });
    return it == end ? std::nullopt : std::optional<Failure>(it->failure);
}

} // namespace

bool IsTransient(Failure f) {
    return ConsequenceOf(f).transient;
}

bool StopsUpload(Failure f) {
    return ConsequenceOf(f).stops;
}

Failure ClassifyFailure(int curlCode, long reply) {
    const auto code = static_cast<CURLcode>(curlCode);
    // What an FTP server said last outweighs libcurl's summary of it.
    if (const auto f = ByReply(std::begin(kFtpRepliesFirst), std::end(kFtpRepliesFirst), reply)) return *f;
    // FTP: a folder that could neither be entered nor made; SFTP: permission denied.
    if (code == CURLE_REMOTE_ACCESS_DENIED) return reply >= 500 ? Failure::NoFolder : Failure::Denied;
    for (const auto& [c, f] : kCurlCodes)
        if (c == code) return f;
    if (const auto f = ByReply(std::begin(kFtpRepliesLast), std::end(kFtpRepliesLast), reply)) return *f;
    return Failure::Refused;
}

Failure ClassifyHttpStatus(long status) {
    for (const auto& [s, f] : kHttpStatuses)
        if (s == status) return f;
    return Failure::Refused;
}

bool MeansMissing(Protocol protocol, int curlCode, const QByteArray& reply) {
    const auto code = static_cast<CURLcode>(curlCode);
    if (protocol == Protocol::Sftp) return code == CURLE_REMOTE_FILE_NOT_FOUND; // the server says which
    // FTP answers 550 to fetching a missing file and to changing into a missing folder, and to both
    // when we may not; only its words tell a refusal apart.
    if (code != CURLE_REMOTE_FILE_NOT_FOUND && code != CURLE_REMOTE_ACCESS_DENIED) return false;
    const QByteArray words = reply.toLower();
    for (const char* refusal : {"permission", "denied", "not permitted", "not allowed", "forbidden"})
        if (words.contains(refusal)) return false;
    return true;
}

} // namespace pictora::publish
