// Publishing bench: an album sent to a local FTP server (vsftpd on 127.0.0.1, started here),
// first to an empty folder, then again unchanged, then after two pictures changed. Prints the median
// wall time of each over RUNS runs and the transfer rate of the first.
//
//   bench_publish [PHOTO-FOLDER] [RUNS] [COUNT] [JOBS]
//
// PHOTO-FOLDER: the large photographs of the thumbnail corpus (bench/corpus/big), the first COUNT of
// them (all when 0 or left out); without it, 200 photographs of 1600 x 1200 (noise over gradients,
// about 1 MB each as JPEG) are generated. JOBS: connections at once. With lftp installed, its
// "mirror -R" (first upload) and "mirror -R --only-newer" (nothing changed) run side by side with ours.
// Then the same album goes to Apache's WebDAV and to s3rver (when they are installed), first and
// unchanged runs, each given as a ratio to the FTP figure.
#include "publish/album_contents.h"
#include "publish/publisher.h"
#include "support/album_builder.h"
#include "support/test_servers.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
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
        return t.elapsed() / 1000.0;
    };
    std::vector<double> first, second, changed, rates, lftpFirst, lftpSecond, ratioFirst, ratioSecond;
    for (int r = 0; r < runs; ++r) {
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
            into.push_back(t.elapsed() / 1000.0);
            if (!s.complete())
                std::fprintf(stderr, "upload incomplete: %s\n",
                             qPrintable(s.report(1).join(QLatin1Char('\n'))));
            return s;
        };
        const PublishSummary s1 = timed(first);
        rates.push_back(s1.bytesSent / 1048576.0 / first.back());
        if (withLftp) {
            lftpFirst.push_back(lftp(QStringLiteral("lftp%1").arg(r), false));
            ratioFirst.push_back(first.back() / lftpFirst.back());
        }
        timed(second);
        if (withLftp) {
            lftpSecond.push_back(lftp(QStringLiteral("lftp%1").arg(r), true));
            ratioSecond.push_back(second.back() / lftpSecond.back());
        }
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
    }
    std::printf("connections:    %d\n", jobs);
    std::printf("first upload:   median %.2f s, %.1f MB/s\n", Median(first), Median(rates));
    std::printf("second upload:  median %.3f s (nothing changed, nothing sent)\n", Median(second));
    std::printf("two changed:    median %.3f s\n", Median(changed));
    std::printf("second / first: %.3f\n", Median(second) / Median(first));
    if (withLftp) {
        std::printf("lftp mirror -R:               median %.2f s; ours / lftp median %.3f\n",
                    Median(lftpFirst), Median(ratioFirst));
        std::printf("lftp mirror -R --only-newer:  median %.3f s; ours / lftp median %.3f\n",
                    Median(lftpSecond), Median(ratioSecond));
    }

    // The same album over HTTP: a first upload to an empty folder, then one with nothing changed.
    auto otherKind = [&](const char* label, const std::function<PublishOptions(int run)>& options) {
        std::vector<double> otherFirst, otherSecond;
        for (int r = 0; r < runs; ++r)
            for (std::vector<double>* into : {&otherFirst, &otherSecond}) {
                QElapsedTimer t;
                t.start();
                Publisher p(CollectAlbumFiles(album, false, 1), options(r));
                p.prepare();
                const PublishSummary s = p.send(quiet);
                into->push_back(t.elapsed() / 1000.0);
                if (!s.complete())
                    std::fprintf(stderr, "%s upload incomplete: %s\n", label,
                                 qPrintable(s.report(1).join(QLatin1Char('\n'))));
            }
        std::printf(
            "%-8s first upload:  median %.2f s (%.2f x FTP); nothing changed: median %.3f s (%.2f x FTP)\n",
            label, Median(otherFirst), Median(otherFirst) / Median(first), Median(otherSecond),
            Median(otherSecond) / Median(second));
    };
    {
        pictora::test::DavServer dav;
        if (!dav.unavailable().isEmpty()) {
            std::fprintf(stderr, "no WebDAV server: %s\n", qPrintable(dav.unavailable()));
        } else {
            otherKind("WebDAV", [&](int r) {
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
            otherKind("S3", [&](int r) {
                PublishOptions o;
                o.target = *ParseTarget(QStringLiteral("s3://%1/run%2")
                                            .arg(QLatin1String(pictora::test::S3Server::Bucket))
                                            .arg(r));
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
