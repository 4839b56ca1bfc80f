// Throw-away FTP/FTPS (vsftpd), SFTP (OpenSSH sshd), WebDAV (Apache's mod_dav) and S3 (s3rver) servers on
// 127.0.0.1 for the upload tests: each on a free high port, with its own configuration, keys and root folder
// in a temporary folder, stopped (with every process it started) when the object goes.
#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace pictora::test {

// A TCP port on 127.0.0.1 that nothing listens on right now.
int FreeLocalPort();

class LocalServer {
public:
    virtual ~LocalServer();
    // Empty when the server runs; else why it cannot run here (the test then skips with that text).
    const QString& unavailable() const { return unavailable_; }
    // Kills the server and every session process it started, at once (a server that dies).
    void stop();
    // Starts it again on the same port and folders.
    bool restart();
    QString root() const { return dir_.path() + QStringLiteral("/root"); } // where uploads land
    QString file(const QString& name) const { return dir_.path() + QLatin1Char('/') + name; }
    int port() const { return port_; }

protected:
    LocalServer();
    bool launch(const QString& program, const QStringList& args);

    QTemporaryDir dir_;
    QString unavailable_;
    int port_ = 0;
    QString program_;
    QStringList args_;
    std::unique_ptr<QProcess> process_;
};

// vsftpd with one virtual user (checked by pam_pwdfile) and TLS offered on the same port.
class FtpServer : public LocalServer {
public:
    // password: the virtual user's; any text, "@" and ":" included.
    explicit FtpServer(const QByteArray& password = Password);
    ~FtpServer() override;
    static constexpr const char* User = "pictora";
    static constexpr const char* Password = "correct horse";
    QString url(const QString& folder, bool tls = false) const; // folder: already in address form
    QString certificate() const { return file(QStringLiteral("cert.pem")); }
    // Every command each session got, one line each: "... [pid N] ... FTP command: Client "...", "CMD"".
    QString commandLog() const { return file(QStringLiteral("commands.log")); }

private:
    QString pamService_;
};

// sshd with only the internal SFTP server, for the user running the tests, by key.
class SftpServer : public LocalServer {
public:
    SftpServer();
    QString user() const;
    QString url(const QString& folder) const; // folder: below root(), in address form
    QString privateKey() const { return file(QStringLiteral("client_key")); }
    QString otherKey() const { return file(QStringLiteral("other_key")); } // not authorised
    QString knownHosts() const { return file(QStringLiteral("known_hosts")); }
};

// Apache with mod_dav serving root() as a WebDAV share behind a login (Basic, or Digest when asked).
class DavServer : public LocalServer {
public:
    explicit DavServer(bool digest = false);
    static constexpr const char* User = "pictora";
    static constexpr const char* Password = "correct horse";
    QString url(const QString& folder) const; // folder: already in address form
};

// s3rver (tests/s3, installed by scripts/install-test-deps.sh) with one bucket, Bucket, whose objects
// lie below root() as s3rver keeps them. It checks the access key's id; it does not check SigV4
// signatures. tests/s3/server.js adds what s3rver lacks of multipart uploads: aborting one and
// listing those not completed.
class S3Server : public LocalServer {
public:
    S3Server();
    static constexpr const char* Bucket = "pictora-test";
    static constexpr const char* KeyId = "S3RVER";
    static constexpr const char* Secret = "S3RVER";
    QString endpoint() const; // http://127.0.0.1:PORT
};

} // namespace pictora::test
