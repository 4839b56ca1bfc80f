/*
 * Runs real server programs on the loopback address so that upload code can be tested against
 * them. Each server's constructor checks what the machine offers, picks a port, writes the files
 * its program needs and hands the command line to launch(). That goes through restart(), which
 * starts the program and polls the port until a connection is accepted. A missing requirement or a
 * failed start leaves its reason in unavailable_. stop() reads /proc to find the server's
 * descendants, so that the whole process tree can be frozen and then killed.
 */
#include "support/test_servers.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QThread>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace pictora::test {
namespace {

// Tells whether something listens on the port by connecting to it and hanging up. A socket that
// could not be made also gives false, since connecting on -1 fails.
bool Accepts(int port) {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(s);
    return ok;
}

// The fields of /proc/PID/stat after the command name (state first, then the parent's pid), or none
// when the process is gone.
QList<QByteArray> StatFields(const QString& pid) {
    QFile stat(QStringLiteral("/proc/") + pid + QStringLiteral("/stat"));
    if (!stat.open(QIODevice::ReadOnly)) return {};
    const QByteArray s = stat.readAll();
    // The command name stands in parentheses and may itself hold spaces or parentheses, so the
    // split starts after the last one: "12 (a) b) S 1" gives "S" and "1".
    const qsizetype close = s.lastIndexOf(')');
    return close < 0 ? QList<QByteArray>() : s.mid(close + 2).split(' ');
}

// Every process below pid, by the parent links in /proc.
std::vector<pid_t> Descendants(pid_t pid) {
    std::vector<std::pair<pid_t, pid_t>> links; // child, parent
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isPid = false;
        const pid_t p = entry.toInt(&isPid);
        if (!isPid) continue;
        const QList<QByteArray> fields = StatFields(entry);
        // A process that ended since the folder was listed has no fields and is left out.
        if (fields.size() > 1) links.emplace_back(p, static_cast<pid_t>(fields[1].toInt()));
    }
    // The list is its own work queue, seeded with pid and walked by index because push_back may
    // move its storage. With the links 11 under 10 and 12 under 11, starting from 10 gives 10, 11,
    // 12, and the seed is then dropped.
    std::vector<pid_t> out{pid};
    for (std::size_t i = 0; i < out.size(); ++i)
        for (const auto& [child, parent] : links)
            if (parent == out[i]) out.push_back(child);
    out.erase(out.begin());
    return out;
}

// Stopped, a zombie or gone: it answers nobody any more.
bool Halted(pid_t pid) {
    const QList<QByteArray> fields = StatFields(QString::number(pid));
    // The empty check comes first, since a process that is gone has no state to read. T is stopped
    // by a signal, t is stopped by a tracer, Z is a zombie.
    return fields.isEmpty() || fields[0] == "T" || fields[0] == "t" || fields[0] == "Z";
}

// True only when the program started, ended by itself within 60 seconds and returned 0.
bool Run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool WriteText(const QString& path, const QByteArray& text) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text) == text.size();
}

} // namespace

// Binding to port 0 makes the kernel choose a free port, which getsockname then reads back. The
// socket is closed before returning so that the server can bind the number itself; nothing
// reserves it in between.
int FreeLocalPort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = 0;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

// Makes root() before a derived constructor runs, because those set permissions on it or name it
// in their configuration.
LocalServer::LocalServer() {
    QDir().mkpath(root());
}

// The server must be dead before the members go, since destroying dir_ removes the folder it works
// in.
LocalServer::~LocalServer() {
    stop();
}

// Does nothing when no process is held, so it may be called repeatedly. Otherwise it freezes the
// tree, kills it, reaps the server and waits for the port to fall silent, which lets restart()
// bind the same port again.
void LocalServer::stop() {
    if (!process_) return;
    const pid_t pid = static_cast<pid_t>(process_->processId());
    if (pid > 0) {
        // The whole tree is frozen before any of it dies, as when a machine loses its power: a
        // session process whose parent died first would still answer its client ("500 OOPS").
        std::vector<pid_t> tree{pid};
        ::kill(pid, SIGSTOP);
        // A process can fork before its stop signal takes effect, so the scan repeats until a pass
        // finds nobody new. If 10 is the server and 11 its session, the first pass adds 11 and the
        // second, finding no more, ends the loop.
        for (bool grew = true; grew;) {
            grew = false;
            for (pid_t p : Descendants(pid))
                if (std::find(tree.begin(), tree.end(), p) == tree.end()) {
                    ::kill(p, SIGSTOP);
                    tree.push_back(p);
                    grew = true;
                }
            // Signals take effect with a delay. Each process gets up to 200 waits of 0.5 ms, about
            // 100 ms, to halt before the next scan looks for children it may still have made.
            for (pid_t p : tree)
                for (int i = 0; i < 200 && !Halted(p); ++i)
                    QThread::usleep(500);
        }
        // SIGKILL also ends stopped processes, so nothing has to be resumed first.
        for (pid_t p : tree)
            ::kill(p, SIGKILL);
    }
    process_->waitForFinished(5000);
    process_.reset();
    // Sessions that were children of the killed ones are reaped by init; wait until nobody listens.
    for (int i = 0; i < 100 && Accepts(port_); ++i)
        QThread::msleep(20);
}

// Keeps the command line so that restart() can repeat it later; port_ must be set before this
// call, because restart() polls it.
bool LocalServer::launch(const QString& program, const QStringList& args) {
    program_ = program;
    args_ = args;
    return restart();
}

// Serves the first start as well as later ones. True means that the port accepts connections, not
// merely that the program was started.
bool LocalServer::restart() {
    stop();
    process_ = std::make_unique<QProcess>();
    process_->setProcessChannelMode(QProcess::MergedChannels);
    // Appending keeps the output of earlier runs across restarts. With the channels merged, error
    // messages land here too and can be quoted in unavailable_ below.
    process_->setStandardOutputFile(file(QStringLiteral("server-output.txt")), QIODevice::Append);
    process_->start(program_, args_);
    if (!process_->waitForStarted(5000)) {
        unavailable_ = program_ + QStringLiteral(" does not start");
        return false;
    }
    // Started is not yet listening: the port is tried up to 250 times, 20 ms apart, so for about 5
    // seconds.
    for (int i = 0; i < 250; ++i) {
        if (Accepts(port_)) return true;
        if (process_->state() == QProcess::NotRunning) break;
        QThread::msleep(20);
    }
    QFile out(file(QStringLiteral("server-output.txt")));
    out.open(QIODevice::ReadOnly);
    unavailable_ = program_ + QStringLiteral(" does not listen: ") + QString::fromUtf8(out.readAll());
    return false;
}

// Each check that fails returns before launch(), leaving process_ null. Until the login service is
// named, pamService_ stays empty too, so the destructor has nothing to remove.
FtpServer::FtpServer(const QByteArray& password) {
    if (!QFile::exists(QStringLiteral("/usr/sbin/vsftpd"))) {
        unavailable_ = QStringLiteral("vsftpd is not installed (scripts/install-deps.sh --tests)");
        return;
    }
    if (geteuid() != 0) {
        // Its logins go through PAM, whose service files only root may add.
        unavailable_ = QStringLiteral("the FTP server needs root to add its login service");
        return;
    }
    const QString pamModule = QStringLiteral("/lib/x86_64-linux-gnu/security/pam_pwdfile.so");
    if (!QFile::exists(pamModule) &&
        !QFile::exists(QStringLiteral("/usr/lib/x86_64-linux-gnu/security/pam_pwdfile.so"))) {
        unavailable_ = QStringLiteral("pam_pwdfile is not installed (libpam-pwdfile)");
        return;
    }
    port_ = FreeLocalPort();
    // Uploads are written by the unprivileged account the virtual user maps to.
    QFile::setPermissions(root(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                      QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                      QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                      QFileDevice::WriteOther | QFileDevice::ExeOther);
    // QTemporaryDir makes its folder for the owner alone; the account that writes the uploads must
    // be able to pass through it to reach root().
    QFile::setPermissions(dir_.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                           QFileDevice::ExeOther);
    QDir().mkpath(file(QStringLiteral("empty")));
    QProcess hash;
    hash.start(QStringLiteral("openssl"),
               {QStringLiteral("passwd"), QStringLiteral("-6"), QString::fromUtf8(password)});
    hash.waitForFinished(30000);
    const QByteArray crypted = hash.readAllStandardOutput().trimmed();
    // No output means that openssl did not run or refused; the certificate is then not attempted.
    if (crypted.isEmpty() ||
        !Run(QStringLiteral("openssl"),
             {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
              QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
              file(QStringLiteral("key.pem")), QStringLiteral("-out"), certificate(), QStringLiteral("-days"),
              QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
              QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")})) {
        unavailable_ = QStringLiteral("openssl cannot make the certificate");
        return;
    }
    // Only the hash is stored, and it holds no colon, so a password with ":" in it cannot upset
    // the fields of this line.
    WriteText(file(QStringLiteral("passwd")), QByteArray(User) + ':' + crypted + '\n');
    // The process id and port keep the names of test runs on one machine apart. The name is set
    // before the file is written, so the destructor knows what to remove.
    pamService_ = QStringLiteral("pictora-test-ftp-%1-%2").arg(getpid()).arg(port_);
    WriteText(QStringLiteral("/etc/pam.d/") + pamService_,
              "auth required pam_pwdfile.so pwdfile=" + file(QStringLiteral("passwd")).toUtf8() +
                  "\naccount required pam_permit.so\nsession required pam_permit.so\n");
    // The port fills %1; the call with several arguments then fills %2 to %7 in one go, so a
    // percent sign in a path is not taken for a placeholder. background=NO keeps vsftpd the direct
    // child that process_ watches, and the force_ settings leave TLS to the client's choice.
    const QByteArray conf =
        QStringLiteral("listen=YES\nlisten_ipv6=NO\nlisten_address=127.0.0.1\nlisten_port=%1\n"
                       "background=NO\nanonymous_enable=NO\nlocal_enable=YES\nwrite_enable=YES\n"
                       "guest_enable=YES\nguest_username=daemon\nvirtual_use_local_privs=YES\n"
                       "local_root=%2\nlocal_umask=022\npam_service_name=%3\nseccomp_sandbox=NO\n"
                       "secure_chroot_dir=%4\nnopriv_user=nobody\n"
                       "xferlog_enable=YES\nxferlog_std_format=NO\nlog_ftp_protocol=YES\nvsftpd_log_file=%7\n"
                       "utf8_filesystem=YES\ndelay_failed_login=0\n"
                       "ssl_enable=YES\nrsa_cert_file=%5\nrsa_private_key_file=%6\n"
                       "allow_anon_ssl=NO\nforce_local_logins_ssl=NO\nforce_local_data_ssl=NO\n"
                       "require_ssl_reuse=NO\nssl_ciphers=HIGH\n")
            .arg(port_)
            .arg(root(), pamService_, file(QStringLiteral("empty")), certificate(),
                 file(QStringLiteral("key.pem")), commandLog())
            .toUtf8();
    WriteText(file(QStringLiteral("vsftpd.conf")), conf);
    launch(QStringLiteral("/usr/sbin/vsftpd"), {file(QStringLiteral("vsftpd.conf"))});
}

// Stops the server before its login service is removed. The base destructor calls stop() again and
// finds no process.
FtpServer::~FtpServer() {
    stop();
    if (!pamService_.isEmpty()) QFile::remove(QStringLiteral("/etc/pam.d/") + pamService_);
}

QString FtpServer::url(const QString& folder, bool tls) const {
    // The login lands in root(); the address's path is relative to it.
    return QStringLiteral("%1://127.0.0.1:%2/%3")
        .arg(tls ? QStringLiteral("ftps") : QStringLiteral("ftp"))
        .arg(port_)
        .arg(folder);
}

SftpServer::SftpServer() {
    if (!QFile::exists(QStringLiteral("/usr/sbin/sshd")) ||
        !QFile::exists(QStringLiteral("/usr/bin/ssh-keygen"))) {
        unavailable_ = QStringLiteral("OpenSSH is not installed (openssh-server, openssh-client)");
        return;
    }
    port_ = FreeLocalPort();
    // sshd insists on its privilege separation folder when it runs as root.
    if (geteuid() == 0) QDir().mkpath(QStringLiteral("/run/sshd"));
    // Three key pairs: the server's own, the client's, and one that is never entered in
    // authorized_keys and so is refused.
    for (const auto& [name, type] :
         {std::pair{"host_key", "ed25519"}, {"client_key", "ecdsa"}, {"other_key", "ecdsa"}})
        if (!Run(QStringLiteral("/usr/bin/ssh-keygen"),
                 {QStringLiteral("-q"), QStringLiteral("-t"), QLatin1String(type), QStringLiteral("-m"),
                  QStringLiteral("PEM"), QStringLiteral("-N"), QString(), QStringLiteral("-f"),
                  file(QLatin1String(name))})) {
            unavailable_ = QStringLiteral("ssh-keygen cannot make the keys");
            return;
        }
    QFile::copy(file(QStringLiteral("client_key.pub")), file(QStringLiteral("authorized_keys")));
    QFile hostPub(file(QStringLiteral("host_key.pub")));
    hostPub.open(QIODevice::ReadOnly);
    // A public key file reads "type key comment"; the first two parts go into known_hosts, where a
    // port other than 22 needs the [host]:port form.
    const QList<QByteArray> hostKey = hostPub.readAll().split(' ');
    WriteText(knownHosts(), QStringLiteral("[127.0.0.1]:%1 ").arg(port_).toUtf8() + hostKey.value(0) + ' ' +
                                hostKey.value(1) + '\n');
    // Login is by key only. UsePAM no spares this server the service file that the FTP one needs,
    // and StrictModes no drops sshd's check of the owner and modes of the key file and its
    // folders.
    const QByteArray conf =
        QStringLiteral("Port %1\nListenAddress 127.0.0.1\nHostKey %2\nPidFile %3\nAuthorizedKeysFile %4\n"
                       "StrictModes no\nPasswordAuthentication no\nKbdInteractiveAuthentication no\n"
                       "UsePAM no\nPermitRootLogin prohibit-password\nAllowUsers %5\n"
                       "Subsystem sftp internal-sftp\nForceCommand internal-sftp\n")
            .arg(port_)
            .arg(file(QStringLiteral("host_key")), file(QStringLiteral("sshd.pid")),
                 file(QStringLiteral("authorized_keys")), user())
            .toUtf8();
    WriteText(file(QStringLiteral("sshd_config")), conf);
    // -D keeps sshd in the foreground as the child that stop() kills, and -e sends its log to the
    // error output, which restart() collects.
    launch(QStringLiteral("/usr/sbin/sshd"), {QStringLiteral("-D"), QStringLiteral("-e"),
                                              QStringLiteral("-f"), file(QStringLiteral("sshd_config"))});
}

QString SftpServer::user() const {
    const passwd* pw = getpwuid(geteuid());
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QString();
}

QString SftpServer::url(const QString& folder) const {
    return QStringLiteral("sftp://127.0.0.1:%1%2/%3").arg(port_).arg(root(), folder);
}

DavServer::DavServer(bool digest) {
    const QString modules = QStringLiteral("/usr/lib/apache2/modules/");
    if (!QFile::exists(QStringLiteral("/usr/sbin/apache2")) ||
        !QFile::exists(modules + QStringLiteral("mod_dav_fs.so"))) {
        unavailable_ = QStringLiteral("Apache is not installed (apache2)");
        return;
    }
    port_ = FreeLocalPort();
    // When run as root, Apache's workers run as daemon, which writes into the shared folder.
    const auto all = QFileDevice::Permissions(0x7777);
    QFile::setPermissions(root(), all);
    QDir().mkpath(file(QStringLiteral("lock")));
    QFile::setPermissions(file(QStringLiteral("lock")), all);
    // The hex digits stand for owner, user, group and others: 0x7755 lets the other accounts list
    // and enter the folder but not write in it.
    QFile::setPermissions(dir_.path(), QFileDevice::Permissions(0x7755));
    const QByteArray realm = "pictora";
    // Digest logins compare against the MD5 of user:realm:password, so the realm here must be the
    // same text as AuthName below.
    const QByteArray digestHash =
        QCryptographicHash::hash(QByteArray(User) + ':' + realm + ':' + Password, QCryptographicHash::Md5)
            .toHex();
    QProcess hash;
    hash.start(QStringLiteral("openssl"),
               {QStringLiteral("passwd"), QStringLiteral("-apr1"), QLatin1String(Password)});
    hash.waitForFinished(30000);
    const QByteArray crypted = hash.readAllStandardOutput().trimmed();
    if (crypted.isEmpty()) {
        unavailable_ = QStringLiteral("openssl cannot make the password");
        return;
    }
    WriteText(file(QStringLiteral("htpasswd")), QByteArray(User) + ':' + crypted + '\n');
    WriteText(file(QStringLiteral("htdigest")), QByteArray(User) + ':' + realm + ':' + digestHash + '\n');
    QString conf =
        QStringLiteral("ServerRoot %1\nServerName 127.0.0.1\nListen 127.0.0.1:%2\nPidFile %1/httpd.pid\n"
                       "DefaultRuntimeDir %1\nMutex file:%1 default\nErrorLog %1/error.log\n"
                       "LogLevel warn\nTypesConfig /etc/mime.types\n")
            .arg(dir_.path())
            .arg(port_);
    // Each name is used twice: "mime" gives mime_module and mod_mime.so. dav stands before dav_fs,
    // which builds on it.
    for (const char* m : {"mpm_event", "authz_core", "authn_core", "authn_file", "auth_basic", "auth_digest",
                          "authz_user", "mime", "dav", "dav_fs"})
        conf += QStringLiteral("LoadModule %1_module %2mod_%1.so\n").arg(QLatin1String(m), modules);
    if (geteuid() == 0) conf += QStringLiteral("User daemon\nGroup daemon\n");
    conf += QStringLiteral("DocumentRoot \"%1\"\nDavLockDB %2/lock/davlock\n<Directory \"%1\">\n  Dav On\n"
                           "  AuthName \"%3\"\n")
                .arg(root(), dir_.path(), QLatin1String(realm));
    conf += digest
                ? QStringLiteral("  AuthType Digest\n  AuthDigestProvider file\n  AuthUserFile %1/htdigest\n")
                      .arg(dir_.path())
                : QStringLiteral("  AuthType Basic\n  AuthBasicProvider file\n  AuthUserFile %1/htpasswd\n")
                      .arg(dir_.path());
    conf += QStringLiteral("  Require valid-user\n</Directory>\n");
    WriteText(file(QStringLiteral("httpd.conf")), conf.toUtf8());
    // FOREGROUND keeps Apache from detaching, so that process_ remains the parent of its workers
    // and stop() finds them.
    launch(QStringLiteral("/usr/sbin/apache2"),
           {QStringLiteral("-f"), file(QStringLiteral("httpd.conf")), QStringLiteral("-DFOREGROUND")});
}

QString DavServer::url(const QString& folder) const {
    return QStringLiteral("dav://127.0.0.1:%1/%2").arg(port_).arg(folder);
}

S3Server::S3Server() {
    // The tests run from the build folder; the server lies in the source tree.
    const QString script = QStringLiteral(PICTORA_TEST_DATA "/../s3/server.js");
    // Only the s3rver package is checked here; a missing node shows up in launch() as a program
    // that does not start.
    if (!QFile::exists(QStringLiteral(PICTORA_TEST_DATA "/../s3/node_modules/s3rver/bin/s3rver.js"))) {
        unavailable_ = QStringLiteral("s3rver is not installed (scripts/install-test-deps.sh)");
        return;
    }
    port_ = FreeLocalPort();
    launch(QStringLiteral("node"),
           {script, QStringLiteral("--silent"), QStringLiteral("-a"), QStringLiteral("127.0.0.1"),
            QStringLiteral("-p"), QString::number(port_), QStringLiteral("-d"), root(),
            QStringLiteral("--configure-bucket"), QLatin1String(Bucket)});
}

QString S3Server::endpoint() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(port_);
}

} // namespace pictora::test
