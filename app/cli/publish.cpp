// pictora-cli publish: sends an album to an FTP, FTPS, SFTP or WebDAV server or an S3-compatible store,
// only what changed since the last time.
#include "cli.h"
#include "interrupt.h"

#include "model/error.h"
#include "publish/plan_report.h"
#include "publish/publish_texts.h"
#include "publish/publisher.h"
#include "publish/store_keys.h"
#include "shell/language.h"

#include <QCommandLineParser>
#include <QDir>

#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace pictora::cli {
namespace {

using namespace pictora::publish;

// Progress on a terminal: one line rewritten in place; elsewhere one line per file.
class TerminalProgress : public PublishObserver {
public:
    // Asks about stderr, not stdout, because the progress is written through Err. Redirecting
    // stdout to a file therefore leaves the rewritten line on the terminal.
    TerminalProgress() : tty_(isatty(fileno(stderr))) {}
    // Must come before the first progress() of a file: it stores the name and the position that
    // progress() shows but is not given. On a terminal nothing is printed yet, since the first
    // progress() call draws the line.
    void fileStarted(const AlbumFile& file, int index, int count) override {
        name_ = file.name;
        index_ = index;
        count_ = count;
        if (!tty_) Err(QStringLiteral("[%1/%2] %3\n").arg(index).arg(count).arg(file.name));
    }
    // Turns byte counts into two whole percentages, rounded down. With 50 of 200 bytes of the file
    // and 300 of 1000 bytes in total, the line shows 30% and, in brackets, 25%.
    void progress(qint64 fileSent, qint64 fileSize, qint64 allSent, qint64 allSize) override {
        if (!tty_) return;
        // A size of 0 counts as finished, which also avoids a division by zero for an empty file.
        // The multiplication is done in qint64, and only the small result is narrowed to int.
        const int filePct = fileSize > 0 ? static_cast<int>(100 * fileSent / fileSize) : 100;
        const int allPct = allSize > 0 ? static_cast<int>(100 * allSent / allSize) : 100;
        // The carriage return goes back to the first column and the escape sequence erases to the
        // end of the line, so a shorter name leaves no remains of a longer one. No newline
        // follows, or the next call could not overwrite the line. The name is filled in last, so a
        // %1 inside it is not taken for a placeholder.
        Err(QStringLiteral("\r\033[K[%1/%2] %3%  (%4%)  %5")
                .arg(index_)
                .arg(count_)
                .arg(allPct)
                .arg(filePct)
                .arg(name_));
    }
    // Wipes the progress line first, then ends its own message with a newline, so the message
    // stays on screen and the next progress() draws below it.
    void fileFailed(const AlbumFile& file, const QString& reason) override {
        Err((tty_ ? QStringLiteral("\r\033[K") : QString()) + file.name + QStringLiteral(": ") + reason +
            QLatin1Char('\n'));
    }
    // The number in brackets is the attempt, as the caller counts it. The line is wiped and ended
    // as in fileFailed().
    void retrying(const AlbumFile& file, int attempt, const QString& reason) override {
        Err((tty_ ? QStringLiteral("\r\033[K") : QString()) +
            QStringLiteral("%1 (%2): %3\n").arg(file.name).arg(attempt).arg(reason));
    }
    // Polls the same Interrupted() that prepare() is given, so one Ctrl+C is seen in both phases.
    bool cancelRequested() override { return Interrupted(); }
    // To be called once sending is over: the last progress line has no newline, and the summary
    // would otherwise be written onto its end.
    void finish() {
        if (tty_) Err(QStringLiteral("\r\033[K"));
    }

private:
    bool tty_;
    // The file now being shown, kept from fileStarted() for the progress() calls that follow.
    QString name_;
    int index_ = 0;
    int count_ = 0;
};

// Asks for the password on the terminal without echoing it.
QString AskPassword() {
    // With a pipe or a file as stdin there is nobody to ask, so the password stays empty and the
    // caller goes on with that.
    if (!isatty(fileno(stdin))) return {};
    Err(QStringLiteral("Password: "));
    termios old{};
    tcgetattr(fileno(stdin), &old);
    // Only the copy is changed; old keeps the settings that are put back after the read.
    termios quiet = old;
    // Only echoing goes off. The terminal still delivers whole lines, so Backspace and Enter work
    // as usual.
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(fileno(stdin), TCSANOW, &quiet);
    char buf[1024] = {};
    // Takes at most 1023 bytes, leaving room for the closing zero. End of input or a read error
    // gives null, which becomes an empty password below.
    const bool ok = std::fgets(buf, sizeof buf, stdin) != nullptr;
    // Restored before the result is looked at, so a failed read also leaves a terminal that echoes
    // again.
    tcsetattr(fileno(stdin), TCSANOW, &old);
    // The user's Enter was not echoed either, so the cursor is still behind the prompt.
    Err(QStringLiteral("\n"));
    QByteArray line = ok ? QByteArray(buf) : QByteArray();
    std::fill(std::begin(buf), std::end(buf), '\0');
    // fgets keeps the line end. Only that is removed: "abc \r\n" becomes "abc " with its space,
    // which may belong to the password.
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

} // namespace

// Works in a fixed order: options, address, login or store keys, collecting the files, preparing
// the plan, reporting it, sending. Returns 2 when the command line or the credentials cannot be
// used, 1 when an Error is thrown or the upload is incomplete, InterruptedStatus after Ctrl+C, and
// 0 otherwise, a dry run included.
int RunPublish(const QStringList& args) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Sends an album (its pages, thumbnails, pictures and background pictures) to a server: ftp://, "
        "ftps:// (FTP with explicit TLS), sftp://, dav:// (WebDAV), davs:// (WebDAV over HTTPS) or "
        "s3://BUCKET/PREFIX (Amazon S3 or any S3-compatible store). Only files that changed since the last "
        "upload go; the password comes from --password-file, the PICTORA_PASSWORD environment variable or "
        "the terminal; the keys of a store from AWS_ACCESS_KEY_ID / AWS_SECRET_ACCESS_KEY (and "
        "AWS_SESSION_TOKEN) or an AWS credentials file."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("ALBUM"),
                                 QStringLiteral("the album folder or its album file (.alb)"));
    parser.addPositionalArgument(
        QStringLiteral("URL"),
        QStringLiteral("where to: ftp://host/folder, ftps://..., sftp://..., dav://..., davs://..., "
                       "s3://bucket/prefix"));
    const QCommandLineOption user(QStringLiteral("user"), QStringLiteral("the user name"),
                                  QStringLiteral("U"));
    const QCommandLineOption passwordFile(QStringLiteral("password-file"),
                                          QStringLiteral("read the password from the first line of F"),
                                          QStringLiteral("F"));
    const QCommandLineOption deleteOld(
        QStringLiteral("delete"), QStringLiteral("remove files sent earlier that the album no longer has"));
    const QCommandLineOption dryRun(QStringLiteral("dry-run"),
                                    QStringLiteral("show what would be sent, send nothing"));
    const QCommandLineOption withAlbum(QStringLiteral("with-album-file"),
                                       QStringLiteral("send the album file (.alb) too"));
    const QCommandLineOption caFile(QStringLiteral("cacert"),
                                    QStringLiteral("FTPS: trust the certificates in F (PEM)"),
                                    QStringLiteral("F"));
    const QCommandLineOption knownHosts(
        QStringLiteral("known-hosts"),
        QStringLiteral("SFTP: host keys to trust (default ~/.ssh/known_hosts)"), QStringLiteral("F"));
    const QCommandLineOption key(
        QStringLiteral("key"), QStringLiteral("SFTP: log in with the private key in F"), QStringLiteral("F"));
    // The help text and the range check below both use MaxJobs, so they cannot drift apart. The
    // default "1" passes through the same check as a typed value.
    const QCommandLineOption jobs(
        QStringLiteral("jobs"),
        QStringLiteral(
            "send over N connections at once (1 to %1, default 1; 2 to 4 speed up distant servers)")
            .arg(PublishOptions::MaxJobs),
        QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption stripLocation(
        QStringLiteral("strip-location"),
        QStringLiteral("send photos without their GPS position, camera serial numbers and maker notes (the "
                       "files on disk stay as they are)"));
    const QCommandLineOption endpoint(
        QStringLiteral("endpoint"),
        QStringLiteral(
            "S3: the store's address (default: Amazon's in the region, https://s3.REGION.amazonaws.com)"),
        QStringLiteral("URL"));
    const QCommandLineOption region(
        QStringLiteral("region"),
        QStringLiteral("S3: the region the requests are signed for (default: AWS_REGION, else us-east-1)"),
        QStringLiteral("R"));
    const QCommandLineOption pathStyle(
        QStringLiteral("path-style"),
        QStringLiteral("S3: the bucket goes into the path (ENDPOINT/BUCKET/...) rather than the host name"));
    const QCommandLineOption credentialsFile(
        QStringLiteral("credentials-file"),
        QStringLiteral("S3: the keys from an AWS shared-credentials file, profile AWS_PROFILE or default"),
        QStringLiteral("F"));
    const QCommandLineOption cacheControl(
        QStringLiteral("cache-control"),
        QStringLiteral(
            "S3: the Cache-Control of every file (default: pages max-age=300, the rest max-age=86400)"),
        QStringLiteral("V"));
    // An option missing from this list is unknown to the parser, and isSet() or value() on it
    // finds nothing.
    parser.addOptions({user, passwordFile, deleteOld, dryRun, withAlbum, caFile, knownHosts, key, jobs,
                       stripLocation, endpoint, region, pathStyle, credentialsFile, cacheControl});
    // process() expects the program name first, as in argv, and args comes without it. It ends the
    // program itself for --help and for an unknown option, so the code below sees only a command
    // line that parsed.
    parser.process(QStringList{QStringLiteral("pictora-cli publish")} + args);
    if (parser.positionalArguments().size() != 2) {
        Err(QStringLiteral(
            "pictora-cli publish: name the album and the URL (see pictora-cli publish --help)\n"));
        return 2;
    }
    const int lang = ChooseLanguage(InstalledLanguageNames());
    const QString album = parser.positionalArguments().at(0);
    const QString address = parser.positionalArguments().at(1);

    PublishOptions options;
    options.lang = lang;
    std::optional<Target> target = ParseTarget(address);
    if (!target) {
        // The address as typed could hold a password: never show its user part.
        Err(Text(Say::BadAddress, lang) + AddressWithoutLogin(address) + QLatin1Char('\n'));
        return 2;
    }
    bool jobsOk = false;
    options.jobs = parser.value(jobs).toInt(&jobsOk);
    // toInt() reports text such as "two" through jobsOk; 0 and anything above MaxJobs fail the
    // range test.
    if (!jobsOk || options.jobs < 1 || options.jobs > PublishOptions::MaxJobs) {
        Err(QStringLiteral("pictora-cli publish: --jobs takes a number from 1 to %1\n")
                .arg(PublishOptions::MaxJobs));
        return 2;
    }
    // From here on the login is changed in options.target only. target keeps the address as
    // parsed, and its protocol decides which of the two credential branches runs.
    options.target = *target;
    // Only a warning: the run goes on, and outside S3 the password from the address is used unless
    // a file or the environment replaces it.
    if (!target->password.isEmpty()) Err(Text(Say::PasswordInAddress, lang) + QLatin1Char('\n'));
    if (target->protocol == Protocol::S3) {
        // The secret never comes from the address, a prompt or a message: only where the AWS tools keep it.
        std::optional<StoreKeys> keys;
        // A file named on the command line is the only source tried. If it cannot be read the run
        // ends, rather than going on with other keys than the user asked for. Without the option
        // the environment comes first, then the default file.
        if (parser.isSet(credentialsFile)) {
            keys = ReadStoreKeys(parser.value(credentialsFile), StoreProfile());
            if (!keys) {
                Err(Text(Say::CredentialsUnreadable, lang) +
                    QDir::toNativeSeparators(parser.value(credentialsFile)) + QStringLiteral(" [") +
                    StoreProfile() + QStringLiteral("]\n"));
                return 2;
            }
        } else if (!(keys = StoreKeysFromEnvironment())) {
            keys = ReadStoreKeys(DefaultStoreKeysFile(), StoreProfile());
        }
        // Reached without keys only when neither the environment nor the default file gave them;
        // the named file has returned already.
        if (!keys) {
            Err(Text(Say::NoStoreKeys, lang) + QLatin1Char('\n'));
            return 2;
        }
        // The store's keys travel in the login fields: the key id as the user and the secret as
        // the password. This replaces any login written in the address.
        options.target.user = keys->keyId;
        options.target.password = keys->secret;
        options.connection.sessionToken = keys->sessionToken;
        options.connection.endpoint = parser.value(endpoint);
        // AWS_DEFAULT_REGION is consulted only where AWS_REGION is not set.
        const QString fromEnvironment =
            qEnvironmentVariable("AWS_REGION", qEnvironmentVariable("AWS_DEFAULT_REGION"));
        // The option wins over the environment, and us-east-1 fills in when both give nothing.
        options.connection.region = parser.isSet(region)         ? parser.value(region)
                                    : !fromEnvironment.isEmpty() ? fromEnvironment
                                                                 : QStringLiteral("us-east-1");
        options.connection.pathStyle = parser.isSet(pathStyle);
        options.connection.cacheControl = parser.value(cacheControl);
    }
    // A store's keys were taken above; no user name or password applies to it.
    if (target->protocol != Protocol::S3) {
        // --user replaces a user name from the address. It has to be settled before the password,
        // because the prompt depends on there being a user.
        if (parser.isSet(user)) options.target.user = parser.value(user);
        // The first source that applies wins: the password file, PICTORA_PASSWORD, the address,
        // then the prompt. An unreadable file ends the run instead of falling through to the next
        // source.
        if (parser.isSet(passwordFile)) {
            const std::optional<QString> pw = ReadPasswordFile(parser.value(passwordFile));
            if (!pw) {
                Err(Text(Say::PasswordFileUnreadable, lang) +
                    QDir::toNativeSeparators(parser.value(passwordFile)) + QLatin1Char('\n'));
                return 2;
            }
            options.target.password = *pw;
        } else if (qEnvironmentVariableIsSet("PICTORA_PASSWORD")) {
            // The variable counts as soon as it is set, even over a password in the address.
            options.target.password = qEnvironmentVariable("PICTORA_PASSWORD");
        } else if (options.target.password.isEmpty() && !options.target.user.isEmpty() &&
                   !parser.isSet(key)) {
            // Asked only when there is a user, no password so far and no private key. With --user
            // ann alone the prompt appears; with --user ann --key F, or with no user at all, it
            // does not.
            options.target.password = AskPassword();
        }
    }
    // These three are handed on for every protocol and are empty when the option is not given.
    options.connection.caFile = parser.value(caFile);
    options.connection.knownHosts = parser.value(knownHosts);
    options.connection.privateKey = parser.value(key);
    options.deleteOld = parser.isSet(deleteOld);

    try {
        AlbumContents contents = CollectAlbumFiles(album, parser.isSet(withAlbum), lang);
        // The album file's own choice, or this run's.
        options.stripLocation = parser.isSet(stripLocation) || contents.stripLocation;
        // contents is moved from here, so its stripLocation had to be read before. Later code
        // reaches the files through publisher.album().
        Publisher publisher(std::move(contents), options);
        // Ctrl+C stops the preparing and the sending alike; what was sent by then is reported.
        StopOnInterrupt();
        try {
            publisher.prepare(Interrupted);
        } catch (const Error&) {
            // An interrupt and a real failure both arrive as Error, and only Interrupted() tells
            // them apart. A real failure goes on to the outer handler and ends with status 1.
            if (!Interrupted()) throw;
            Out(publisher.cancelledSummary().report(lang).join(QLatin1Char('\n')) + QLatin1Char('\n'));
            return InterruptedStatus;
        }
        const UploadPlan& plan = publisher.plan();
        // Warnings go to stderr and the plan to stdout, so the plan can be piped on its own.
        for (const QString& w : publisher.warnings())
            Err(w + QLatin1Char('\n'));
        if (!publisher.hadManifest()) Err(Text(Say::NoManifest, lang) + QLatin1Char('\n'));
        // What will go and what the photos give away is said before anything goes.
        const PlanReport report = ReportPlan(publisher);
        for (const QString& line : report.summary)
            Out(line + QLatin1Char('\n'));
        for (const QString& picture : report.pictures)
            Out(QStringLiteral("  ! ") + picture + QLatin1Char('\n'));
        // The hint is left out when stripping is already on, whether by the option or by the album
        // file.
        if (!report.pictures.isEmpty() && !options.stripLocation)
            Err(Text(Say::PrivacyHowToStrip, lang) + QLatin1Char('\n'));
        // The dry run returns before send() is reached, but after prepare(), so it lists the plan
        // a real run would start from.
        if (parser.isSet(dryRun)) {
            // plan.send holds indexes into the album's files, while plan.remove holds names, as
            // those files are no longer in the album.
            for (std::size_t i : plan.send)
                Out(QStringLiteral("  + ") + publisher.album().files[i].name + QLatin1Char('\n'));
            for (const QString& name : plan.remove)
                Out(QStringLiteral("  - ") + name + QLatin1Char('\n'));
            for (const QString& name : publisher.album().missing)
                Err(Text(Say::MissingFile, lang) + name + QLatin1Char('\n'));
            Out(Text(Say::DryRun, lang) + QLatin1Char('\n'));
            return 0;
        }
        TerminalProgress progress;
        const PublishSummary summary = publisher.send(progress);
        progress.finish();
        Out(summary.report(lang).join(QLatin1Char('\n')) + QLatin1Char('\n'));
        // An interrupt takes precedence over the summary, so a stopped run gives InterruptedStatus
        // even if the summary is complete.
        return Interrupted() ? InterruptedStatus : summary.complete() ? 0 : 1;
    } catch (const Error& e) {
        Err(e.text() + QLatin1Char('\n'));
        return 1;
    }
}

} // namespace pictora::cli
