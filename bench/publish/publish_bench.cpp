// Publishing bench: an album sent to a local FTP server (vsftpd on 127.0.0.1, started here),
// first to an empty folder, then again unchanged, then after two pictures changed. Prints the median
// wall time of each over RUNS runs and the transfer rate of the first, twice: as a user runs it (the whole
// pictora-cli publish process: start-up, login, the server's state and the local record included), and
// inside this process (the Publisher alone), so the difference between the two shows what start-up costs.
//
//   bench_publish [PHOTO-FOLDER] [RUNS] [COUNT] [JOBS]
//
// PHOTO-FOLDER: the large photographs of the thumbnail corpus (bench/corpus/big), the first COUNT of
// them (all when 0 or left out); without it, 200 photographs of 1600 x 1200 (noise over gradients,
// about 1 MB each as JPEG) are generated. JOBS: connections at once. With lftp installed, its
// "mirror -R" (first upload) and "mirror -R --only-newer" (nothing changed) run side by side with ours,
// as whole processes too. Then the same album goes to Apache's WebDAV and to s3rver (when they are
// installed), first and unchanged runs, whole processes and in-process, each given as a ratio to the
// FTP figure.
//
// PUBLISH_BENCH_CLI names another pictora-cli to time as the whole process; PUBLISH_BENCH_BEFORE an earlier
// build timed beside this one (first and unchanged FTP uploads) in the same runs.
// PUBLISH_BENCH_WRAP="strace -c -f -o /tmp/{}.txt" runs a first and then an unchanged FTP upload of ours
// under that command once more after the timed runs ("{}" becomes "first" or "unchanged"), to see where
// their time goes.
#include "publish/album_contents.h"
#include "publish/publisher.h"
#include "support/album_builder.h"
#include "support/test_servers.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace pictora::publish;

namespace {

void MakePhotos(const QString& folder) {
    QRandomGenerator rng(2026);
    for (int i = 1; i <= 200; ++i) {
        QImage img(1600, 1200, QImage::Format_RGB32);
        const int hue = (i * 37) % 360;
        for (int y = 0; y < img.height(); ++y) {
            QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x) {
                const QColor c =
                    QColor::fromHsv(hue, 80 + (x * 120) / img.width(), 60 + (y * 150) / img.height());
                const int n = static_cast<int>(rng.bounded(24)) - 12;
                line[x] = qRgb(std::clamp(c.red() + n, 0, 255), std::clamp(c.green() + n, 0, 255),
                               std::clamp(c.blue() + n, 0, 255));
            }
        }
        img.save(QStringLiteral("%1/photo_%2.jpg").arg(folder).arg(i, 3, 10, QLatin1Char('0')), "jpg", 90);
    }
}

double Seconds(const QElapsedTimer& t) {
    return t.nsecsElapsed() / 1e9;
}

// One whole "pictora-cli publish ALBUM URL ARGS..." process; its wall time in seconds. wrap: a command
// the process runs under (a profiler), or empty.
double RunCli(const QString& album, const QString& url, const QStringList& args,
              const QProcessEnvironment& env, const QString& wrap = {}, const QString& cli = {}) {
    QStringList all = QStringList{QStringLiteral("publish"), album, url} + args;
    QString program =
        !cli.isEmpty() ? cli : qEnvironmentVariable("PUBLISH_BENCH_CLI", QStringLiteral(PICTORA_CLI));
    if (!wrap.isEmpty()) {
        QStringList w = QProcess::splitCommand(wrap);
        all = w.mid(1) + QStringList{program} + all;
        program = w.first();
    }
    QProcess p;
    p.setProcessEnvironment(env);
    QElapsedTimer t;
    t.start();
    p.start(program, all);
    p.waitForFinished(-1);
    const double s = Seconds(t);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        std::fprintf(stderr, "pictora-cli publish %s failed: %s\n", qPrintable(url),
                     p.readAllStandardError().constData());
    return s;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const int runs = args.size() > 1 ? args[1].toInt() : 3;
    const int count = args.size() > 2 ? args[2].toInt() : 0; // 0: every photo of the folder
    const int jobs = args.size() > 3 ? args[3].toInt() : 1;
    QTemporaryDir work;
    const QString album = work.path() + QStringLiteral("/album");
    QDir().mkpath(album);
    if (!args.isEmpty() && !args[0].isEmpty() && QDir(args[0]).exists()) {
        QStringList photos = QDir(args[0]).entryList({QStringLiteral("*.jpg"), QStringLiteral("*.jpeg")},
                                                     QDir::Files, QDir::Name);
        if (count > 0) photos = photos.mid(0, count);
        for (const QString& f : photos)
            QFile::copy(args[0] + QLatin1Char('/') + f, album + QLatin1Char('/') + f);
        std::printf("photos: %s\n", qPrintable(args[0]));
    } else {
        MakePhotos(album);
        std::printf("photos: 200 generated, 1600 x 1200\n");
    }
    QProcess cli;
    cli.start(QStringLiteral(PICTORA_CLI),
              {QStringLiteral("new"), album, QStringLiteral("--lang"), QStringLiteral("en")});
    if (!cli.waitForFinished(-1) || cli.exitCode() != 0) {
        std::fprintf(stderr, "pictora-cli new failed: %s\n", cli.readAllStandardError().constData());
        return 1;
    }
    pictora::test::FtpServer server;
    if (!server.unavailable().isEmpty()) {
        std::fprintf(stderr, "no FTP server: %s\n", qPrintable(server.unavailable()));
        return 1;
    }
    const AlbumContents contents = CollectAlbumFiles(album, false, 1);
    qint64 total = 0;
    for (const AlbumFile& f : contents.files)
        total += f.size;
    std::printf("album: %zu files, %.1f MB\n", contents.files.size(), total / 1048576.0);

    PublishObserver quiet;
    // The whole pictora-cli publish process as a user starts it; the password comes from the environment.
    QProcessEnvironment ftpEnv = QProcessEnvironment::systemEnvironment();
    ftpEnv.insert(QStringLiteral("PICTORA_PASSWORD"), QLatin1String(pictora::test::FtpServer::Password));
    const QStringList ftpLogin{QStringLiteral("--user"), QLatin1String(pictora::test::FtpServer::User)};
    // lftp's mirror, the tool a user would pick instead, against the same server side by side.
    const bool withLftp = QFile::exists(QStringLiteral("/usr/bin/lftp"));
    auto lftp = [&](const QString& remote, bool onlyNewer) {
        QElapsedTimer t;
        t.start();
        QProcess p;
        const QString script =
            QStringLiteral("set ftp:ssl-allow no; set net:max-retries 1; set cmd:fail-exit yes; "
                           "open -u %1,'%2' ftp://127.0.0.1:%3; mirror -R %4 '%5' '%6'; quit")
                .arg(QLatin1String(pictora::test::FtpServer::User),
                     QLatin1String(pictora::test::FtpServer::Password))
                .arg(server.port())
                .arg(onlyNewer ? QStringLiteral("--only-newer") : QString(), album, remote);
        p.start(QStringLiteral("/usr/bin/lftp"), {QStringLiteral("-c"), script});
        p.waitForFinished(-1);
        if (p.exitCode() != 0) std::fprintf(stderr, "lftp: %s\n", p.readAllStandardError().constData());
        return Seconds(t);
    };
    std::vector<double> startUp;
    for (int r = 0; r < std::max(runs, 5); ++r) {
        QElapsedTimer t;
        t.start();
        QProcess p;
        p.start(qEnvironmentVariable("PUBLISH_BENCH_CLI", QStringLiteral(PICTORA_CLI)),
                {QStringLiteral("--version")});
        p.waitForFinished(-1);
        startUp.push_back(Seconds(t));
    }
    std::vector<double> first, second, changed, rates, lftpFirst, lftpSecond, ratioFirst, ratioSecond;
    std::vector<double> wholeFirst, wholeSecond, wholeChanged, wholeRatioFirst, wholeRatioSecond;
    // An earlier build of pictora-cli, timed beside this one in the same runs.
    const QString before = qEnvironmentVariable("PUBLISH_BENCH_BEFORE");
    std::vector<double> beforeFirst, beforeSecond, beforeRatioFirst, beforeRatioSecond;
    for (int r = 0; r < runs; ++r) {
        if (!before.isEmpty()) {
            const QString url = server.url(QStringLiteral("before%1").arg(r));
            beforeFirst.push_back(RunCli(album, url, ftpLogin, ftpEnv, {}, before));
            beforeSecond.push_back(RunCli(album, url, ftpLogin, ftpEnv, {}, before));
        }
        // As a user runs it, each beside lftp's run of the same kind.
        const QString cliUrl = server.url(QStringLiteral("cli%1").arg(r));
        wholeFirst.push_back(RunCli(album, cliUrl, ftpLogin, ftpEnv));
        if (withLftp) {
            lftpFirst.push_back(lftp(QStringLiteral("lftp%1").arg(r), false));
            wholeRatioFirst.push_back(wholeFirst.back() / lftpFirst.back());
        }
        wholeSecond.push_back(RunCli(album, cliUrl, ftpLogin, ftpEnv));
        if (withLftp) {
            lftpSecond.push_back(lftp(QStringLiteral("lftp%1").arg(r), true));
            wholeRatioSecond.push_back(wholeSecond.back() / lftpSecond.back());
            if (!before.isEmpty()) {
                beforeRatioFirst.push_back(beforeFirst.back() / lftpFirst.back());
                beforeRatioSecond.push_back(beforeSecond.back() / lftpSecond.back());
            }
        }

        // The publisher alone, inside this process.
        PublishOptions o;
        o.target = *ParseTarget(server.url(QStringLiteral("run%1").arg(r)));
        o.target.user = QLatin1String(pictora::test::FtpServer::User);
        o.target.password = QLatin1String(pictora::test::FtpServer::Password);
        o.jobs = jobs;
        auto timed = [&](std::vector<double>& into) {
            QElapsedTimer t;
            t.start();
            Publisher p(CollectAlbumFiles(album, false, 1), o);
            p.prepare();
            const PublishSummary s = p.send(quiet);
            into.push_back(Seconds(t));
            if (!s.complete())
                std::fprintf(stderr, "upload incomplete: %s\n",
                             qPrintable(s.report(1).join(QLatin1Char('\n'))));
            return s;
        };
        const PublishSummary s1 = timed(first);
        rates.push_back(s1.bytesSent / 1048576.0 / first.back());
        if (withLftp) ratioFirst.push_back(first.back() / lftpFirst.back());
        timed(second);
        if (withLftp) ratioSecond.push_back(second.back() / lftpSecond.back());
        // Two pictures change (as an editor would save them): exactly those go.
        const QStringList photos = QDir(album).entryList({QStringLiteral("*.jpg"), QStringLiteral("*.jpeg")},
                                                         QDir::Files, QDir::Name);
        for (int k : {9, 49}) {
            const QString path = album + QLatin1Char('/') + photos.value(k % photos.size());
            QImage img(path);
            img.invertPixels();
            img.save(path, "jpg", 90);
        }
        timed(changed);
        wholeChanged.push_back(RunCli(album, cliUrl, ftpLogin, ftpEnv));
    }
    std::printf("connections:    %d\n", jobs);
    std::printf("start-up alone (pictora-cli --version): median %.3f s\n", Median(startUp));
    std::printf("as a user runs it (whole pictora-cli publish processes):\n");
    std::printf("  first upload:   median %.3f s\n", Median(wholeFirst));
    std::printf("  nothing changed: median %.3f s\n", Median(wholeSecond));
    std::printf("  two changed:    median %.3f s\n", Median(wholeChanged));
    if (withLftp) {
        std::printf("  lftp mirror -R:              median %.3f s; ours / lftp median %.3f\n",
                    Median(lftpFirst), Median(wholeRatioFirst));
        std::printf("  lftp mirror -R --only-newer: median %.3f s; ours / lftp median %.3f\n",
                    Median(lftpSecond), Median(wholeRatioSecond));
    }
    if (!before.isEmpty()) {
        std::printf("the earlier build %s, whole processes in the same runs:\n", qPrintable(before));
        std::printf("  first upload:   median %.3f s; against lftp median %.3f\n", Median(beforeFirst),
                    Median(beforeRatioFirst));
        std::printf("  nothing changed: median %.3f s; against lftp median %.3f\n", Median(beforeSecond),
                    Median(beforeRatioSecond));
    }
    std::printf("inside this process (the publisher alone):\n");
    std::printf("  first upload:   median %.3f s, %.1f MB/s\n", Median(first), Median(rates));
    std::printf("  nothing changed: median %.3f s (nothing sent)\n", Median(second));
    std::printf("  two changed:    median %.3f s\n", Median(changed));
    std::printf("  second / first: %.3f\n", Median(second) / Median(first));
    if (withLftp) {
        std::printf("  against lftp's whole processes: first median %.3f, nothing changed median %.3f\n",
                    Median(ratioFirst), Median(ratioSecond));
    }
    if (const QString wrap = qEnvironmentVariable("PUBLISH_BENCH_WRAP"); !wrap.isEmpty()) {
        // A first upload to a new folder, then the same unchanged; "{}" in the command becomes which.
        std::printf("a first and an unchanged FTP upload once more under: %s\n", qPrintable(wrap));
        for (const char* which : {"first", "unchanged"})
            RunCli(album, server.url(QStringLiteral("profiled")), ftpLogin, ftpEnv,
                   QString(wrap).replace(QStringLiteral("{}"), QLatin1String(which)));
    }

    // The same album over HTTP: a first upload to an empty folder, then one with nothing changed, as whole
    // processes (address, arguments and environment from cli(run)) and inside this process.
    struct CliRun {
        QString url;
        QStringList args;
        QProcessEnvironment env;
    };
    auto otherKind = [&](const char* label, const std::function<CliRun(int run)>& cli,
                         const std::function<PublishOptions(int run)>& options) {
        std::vector<double> otherFirst, otherSecond, otherWholeFirst, otherWholeSecond;
        for (int r = 0; r < runs; ++r) {
            const CliRun c = cli(r);
            otherWholeFirst.push_back(RunCli(album, c.url, c.args, c.env));
            otherWholeSecond.push_back(RunCli(album, c.url, c.args, c.env));
            for (std::vector<double>* into : {&otherFirst, &otherSecond}) {
                QElapsedTimer t;
                t.start();
                Publisher p(CollectAlbumFiles(album, false, 1), options(r));
                p.prepare();
                const PublishSummary s = p.send(quiet);
                into->push_back(Seconds(t));
                if (!s.complete())
                    std::fprintf(stderr, "%s upload incomplete: %s\n", label,
                                 qPrintable(s.report(1).join(QLatin1Char('\n'))));
            }
        }
        std::printf("%-7s whole processes: first upload median %.3f s (%.2f x FTP); nothing changed "
                    "median %.3f s (%.2f x FTP)\n",
                    label, Median(otherWholeFirst), Median(otherWholeFirst) / Median(wholeFirst),
                    Median(otherWholeSecond), Median(otherWholeSecond) / Median(wholeSecond));
        std::printf("%-7s in process:      first upload median %.3f s (%.2f x FTP); nothing changed "
                    "median %.3f s (%.2f x FTP)\n",
                    label, Median(otherFirst), Median(otherFirst) / Median(first), Median(otherSecond),
                    Median(otherSecond) / Median(second));
    };
    {
        pictora::test::DavServer dav;
        if (!dav.unavailable().isEmpty()) {
            std::fprintf(stderr, "no WebDAV server: %s\n", qPrintable(dav.unavailable()));
        } else {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("PICTORA_PASSWORD"), QLatin1String(pictora::test::DavServer::Password));
            otherKind(
                "WebDAV",
                [&](int r) {
                    return CliRun{dav.url(QStringLiteral("cli%1").arg(r)),
                                  {QStringLiteral("--user"), QLatin1String(pictora::test::DavServer::User)},
                                  env};
                },
                [&](int r) {
                    PublishOptions o;
                    o.target = *ParseTarget(dav.url(QStringLiteral("run%1").arg(r)));
                    o.target.user = QLatin1String(pictora::test::DavServer::User);
                    o.target.password = QLatin1String(pictora::test::DavServer::Password);
                    o.jobs = jobs;
                    return o;
                });
        }
    }
    {
        pictora::test::S3Server s3;
        if (!s3.unavailable().isEmpty()) {
            std::fprintf(stderr, "no S3 server: %s\n", qPrintable(s3.unavailable()));
        } else {
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("AWS_ACCESS_KEY_ID"), QLatin1String(pictora::test::S3Server::KeyId));
            env.insert(QStringLiteral("AWS_SECRET_ACCESS_KEY"),
                       QLatin1String(pictora::test::S3Server::Secret));
            const QString bucket = QLatin1String(pictora::test::S3Server::Bucket);
            otherKind(
                "S3",
                [&](int r) {
                    return CliRun{
                        QStringLiteral("s3://%1/cli%2").arg(bucket).arg(r),
                        {QStringLiteral("--endpoint"), s3.endpoint(), QStringLiteral("--path-style")},
                        env};
                },
                [&](int r) {
                    PublishOptions o;
                    o.target = *ParseTarget(QStringLiteral("s3://%1/run%2").arg(bucket).arg(r));
                    o.target.user = QLatin1String(pictora::test::S3Server::KeyId);
                    o.target.password = QLatin1String(pictora::test::S3Server::Secret);
                    o.connection.endpoint = s3.endpoint();
                    o.connection.pathStyle = true;
                    o.jobs = jobs;
                    return o;
                });
        }
    }
    return 0;
}
