#include "publish/publisher.h"

#include "model/error.h"
#include "publish/publish_texts.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

namespace pictora::publish {
namespace {
// How many files go between two interim manifests.
constexpr qsizetype ManifestEvery = 50;
} // namespace

QString Publisher::explain(const TransferError& e) const {
    const int lang = options_.lang;
    switch (e.failure()) {
    case Failure::Login:
        return Text(Say::LoginRefused, lang) + QStringLiteral(" (") + options_.target.display() +
               QLatin1Char(')');
    case Failure::Connect:
        return Text(Say::CannotConnect, lang) + options_.target.display() + QStringLiteral(" (") +
               e.detail() + QLatin1Char(')');
    case Failure::Security:
        return Text(options_.target.protocol == Protocol::Sftp ? Say::HostKeyRejected : Say::SecureFailed,
                    lang) +
               e.detail();
    case Failure::Lost:
        return Text(Say::ConnectionLost, lang) + e.detail();
    case Failure::Cancelled:
        return Text(Say::Cancelled, lang);
    case Failure::File:
    case Failure::NotFound:
        break;
    }
    return Text(Say::FileFailed, lang) + e.detail();
}

Publisher::Publisher(AlbumContents album, PublishOptions options)
    : album_(std::move(album)), options_(std::move(options)) {}

Publisher::~Publisher() = default;

const UploadPlan& Publisher::prepare() {
    stamps_.clear();
    for (const AlbumFile& f : album_.files)
        stamps_.push_back(FileStamp{f.size, HashFile(f.path)});
    remote_ = std::make_unique<RemoteFolder>(options_.target, options_.connection);
    try {
        const std::optional<QByteArray> bytes = remote_->download(QLatin1String(ManifestName));
        manifest_ = bytes ? ReadManifest(*bytes) : std::nullopt;
        QStringList folders = FoldersOf(album_.files);
        if (manifest_) {
            // Old files of ours may lie in folders the album no longer uses.
            std::vector<AlbumFile> old;
            for (auto it = manifest_->begin(); it != manifest_->end(); ++it)
                old.push_back(AlbumFile{it.key(), {}, 0});
            for (const QString& f : FoldersOf(old))
                if (!folders.contains(f)) folders << f;
        }
        listing_.clear();
        for (const QString& folder : folders)
            if (const std::optional<Listing> l = remote_->list(folder)) listing_.insert(*l);
    } catch (const TransferError& e) {
        throw Error(explain(e));
    }
    plan_ = PlanUpload(album_.files, stamps_, manifest_, listing_, options_.deleteOld);
    return plan_;
}

PublishSummary Publisher::send(PublishObserver& observer) {
    PublishSummary s;
    s.missing = album_.missing;
    QElapsedTimer clock;
    clock.start();
    for (std::size_t i : plan_.unchanged)
        s.unchanged << album_.files[i].name;

    // What the server holds as far as we know: entries the listing still confirms.
    Manifest known;
    if (manifest_)
        for (auto it = manifest_->begin(); it != manifest_->end(); ++it)
            if (listing_.value(it.key(), -1) == it->size) known.insert(it.key(), *it);

    for (const QString& part : plan_.leftovers)
        try {
            remote_->remove(part);
        } catch (const TransferError&) {
            // a leftover that stays does no harm
        }

    const int count = static_cast<int>(plan_.send.size());
    qint64 before = 0; // bytes of the files already done
    bool stop = false;
    for (int n = 0; n < count; ++n) {
        const AlbumFile& file = album_.files[plan_.send[static_cast<std::size_t>(n)]];
        if (stop || observer.cancelRequested()) {
            if (!stop) s.cancelled = true;
            stop = true;
            s.notSent << file.name;
            continue;
        }
        observer.fileStarted(file, n + 1, count);
        for (int attempt = 1;; ++attempt) {
            const Progress progress = [&](qint64 sent) {
                observer.progress(sent, file.size, before + sent, plan_.bytesToSend);
                return !observer.cancelRequested();
            };
            try {
                remote_->upload(file.path, file.name, progress);
                known.insert(file.name, stamps_[plan_.send[static_cast<std::size_t>(n)]]);
                s.sent << file.name;
                s.bytesSent += file.size;
                observer.progress(file.size, file.size, before + file.size, plan_.bytesToSend);
                observer.fileSent(file);
                // A long upload that breaks off later need not start again from the beginning.
                if (s.sent.size() % ManifestEvery == 0) try {
                        remote_->uploadBytes(WriteManifest(known), QLatin1String(ManifestName));
                    } catch (const TransferError&) {
                        // the next file will meet the same trouble and report it
                    }
                break;
            } catch (const TransferError& e) {
                // Whatever the server holds under the name now, it is not what we know of it.
                known.remove(file.name);
                const Failure f = e.failure();
                if (f == Failure::Cancelled) {
                    s.cancelled = true;
                    stop = true;
                    s.notSent << file.name;
                    break;
                }
                if (f == Failure::Login || f == Failure::Security || f == Failure::Connect ||
                    attempt >= options_.attempts) {
                    if (f == Failure::Login || f == Failure::Security || f == Failure::Connect ||
                        f == Failure::Lost) {
                        // The server is gone or will not have us: the rest cannot go either.
                        s.stopReason = explain(e);
                        stop = true;
                    }
                    s.failed << file.name + QStringLiteral(": ") + explain(e);
                    observer.fileFailed(file, explain(e));
                    break;
                }
                observer.retrying(file, attempt, explain(e));
                QThread::msleep(static_cast<unsigned long>(options_.retryPauseMs * attempt));
            }
        }
        before += file.size;
    }

    if (options_.deleteOld && !stop)
        for (const QString& name : plan_.remove)
            try {
                remote_->remove(name);
                known.remove(name);
                s.deleted << name;
            } catch (const TransferError& e) {
                s.failed << name + QStringLiteral(": ") + explain(e);
            }

    if (!manifest_ || known != *manifest_) try {
            remote_->uploadBytes(WriteManifest(known), QLatin1String(ManifestName));
            manifest_ = known;
        } catch (const TransferError& e) {
            // Without it the next upload sends everything again; the files themselves are there.
            if (s.stopReason.isEmpty())
                s.failed << QLatin1String(ManifestName) + QStringLiteral(": ") + explain(e);
        }
    s.seconds = clock.elapsed() / 1000.0;
    return s;
}

QStringList PublishSummary::report(int lang) const {
    QStringList l;
    l << Text(Say::SummarySent, lang) + QString::number(sent.size()) + QStringLiteral(" (") +
             Bytes(bytesSent, lang) + QLatin1Char(')');
    l << Text(Say::SummaryUnchanged, lang) + QString::number(unchanged.size());
    if (!deleted.isEmpty()) l << Text(Say::SummaryDeleted, lang) + QString::number(deleted.size());
    for (const QString& f : failed)
        l << Text(Say::SummaryFailed, lang) + f;
    if (!notSent.isEmpty()) l << Text(Say::SummaryNotSent, lang) + QString::number(notSent.size());
    for (const QString& m : missing)
        l << Text(Say::SummaryMissing, lang) + m;
    if (seconds > 0 && bytesSent > 0)
        l << Text(Say::SummaryRate, lang) + Bytes(static_cast<qint64>(bytesSent / seconds), lang) +
                 (lang == 0 ? QStringLiteral("/с") : QStringLiteral("/s"));
    if (cancelled) l << Text(Say::Cancelled, lang);
    if (!stopReason.isEmpty()) l << stopReason;
    l << Text(complete() ? Say::AllArrived : Say::NotAllArrived, lang);
    return l;
}

std::optional<QString> ReadPasswordFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    QByteArray line = f.readLine();
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

} // namespace pictora::publish
