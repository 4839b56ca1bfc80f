// What can go wrong with a server, in one table: libcurl's results, FTP reply codes and HTTP
// statuses turned into what to do next, and which of them are worth another try.
#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace pictora::publish {

enum class Protocol;

// What went wrong, as far as what to do next is concerned.
enum class Failure {
    Login,     // the server refused the credentials: stop
    Connect,   // the server cannot be reached: stop
    Security,  // TLS or host key: stop
    Lost,      // the connection broke, timed out, or the server said "not now" (4xx): try again
    Denied,    // permission denied: stop, no other file will fare better
    NoFolder,  // a folder is missing and cannot be made: stop
    Full,      // the server's disk or the account's quota is full: stop
    Refused,   // any other lasting refusal (5xx): stop
    Local,     // this file, on our side (unreadable, a name we will not send): go on with the next
    NotFound,  // no such remote file or folder
    TooLarge,  // a download or listing beyond its bound
    Cancelled, // the user cancelled
    Slow,      // the server moved too little for too long, or a read took longer than it may: try again
    TooDeep,   // a reply nested deeper than any real one: stop
    Endless,   // a listing whose pages never end (or come round again): stop
};

// Whether a failure may go away when the same thing is tried again.
bool IsTransient(Failure f);
// Whether a failure ends the whole upload at once.
bool StopsUpload(Failure f);

// The failure a libcurl result means; for FTP with the server's last reply code (0 when none).
Failure ClassifyFailure(int curlCode, long replyCode);
// The failure an HTTP status (of a request libcurl completed) means.
Failure ClassifyHttpStatus(long status);

// Whether a failed download over FTP or SFTP means the file (or its folder) is not there, rather
// than that we may not read it: only "not found" means "not there". reply: the FTP server's last
// reply line, or libcurl's words for SFTP.
bool MeansMissing(Protocol protocol, int curlCode, const QByteArray& reply);

class TransferError : public std::runtime_error {
public:
    // detail: the server's own words where it gave any, else libcurl's.
    TransferError(Failure failure, int code, const QString& detail, const QString& name = {},
                  int retryAfter = 0)
        : std::runtime_error(detail.toStdString()), failure_(failure), code_(code), detail_(detail),
          name_(name), retryAfter_(retryAfter) {}
    Failure failure() const { return failure_; }
    int code() const { return code_; }
    const QString& detail() const { return detail_; }
    const QString& name() const { return name_; }  // the remote file or folder it happened to
    int retryAfter() const { return retryAfter_; } // seconds the server asked us to wait, 0: none

private:
    Failure failure_;
    int code_;
    QString detail_;
    QString name_;
    int retryAfter_;
};

} // namespace pictora::publish
