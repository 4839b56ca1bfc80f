#include "publish/publisher.h"

#include "imaging/privacy.h"
#include "model/error.h"
#include "publish/private_album.h"
#include "publish/publish_texts.h"
#include "publish/retry_policy.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <stop_token>
#include <thread>

namespace pictora::publish {
namespace {
// How many files go between two interim manifests.
constexpr qsizetype ManifestEvery = 50;
// Folders a manifest may name beyond the album's own (left from what the album was before) before it
// counts as damaged: each would cost a listing, and no album of ours spreads that wide.
constexpr int SpareFolders = 8;
constexpr qint64 ProgressStep = 256 * 1024;

// The whole of a file that is open for reading; Error naming it, with the system's reason, when it
// cannot be read.
QByteArray ReadWhole(QIODevice& in, const QString& path, int lang) {
    QByteArray bytes = in.readAll();
    if (auto* file = qobject_cast<QFile*>(&in); file && file->error() != QFile::NoError)
        throw Error(Text(Say::FileFailed, lang) + QDir::toNativeSeparators(path) + QStringLiteral(": ") +
                    file->errorString());
    return bytes;
}

// The file, opened for reading; Error naming it, with the system's reason, when it cannot be.
std::unique_ptr<QFile> OpenLocal(const QString& path, int lang) {
    auto f = std::make_unique<QFile>(path);
    // libcurl asks for large blocks, which need no buffer of Qt's in between.
    if (!f->open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw Error(Text(Say::FileFailed, lang) + QDir::toNativeSeparators(path) + QStringLiteral(": ") +
                    f->errorString());
    return f;
}

// A picture with only the metadata known to be safe; Error saying why when it cannot be read or
// cleaned safely.
QByteArray Stripped(QIODevice& in, const AlbumFile& file, int lang) {
    std::optional<QByteArray> clean = StripPrivacy(ReadWhole(in, file.path, lang));
    if (!clean) throw Error(Text(Say::NotCleaned, lang) + file.name);
    return std::move(*clean);
}

void StopIfCancelled(const CancelCheck& cancelled, int lang) {
    if (cancelled && cancelled()) throw Error(Text(Say::Cancelled, lang));
}

QByteArray Sha256Of(const QByteArray& bytes) {
    Sha256 h;
    h.add(bytes.constData(), bytes.size());
    return h.hex();
}

// The remote folder a name lies in, as the user wrote the address.
QString RemoteFolderOf(const Target& target, const QString& name) {
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    QString folder = target.display();
    if (slash > 0)
        folder += (folder.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) + name.left(slash);
    return folder;
}
} // namespace

QString Publisher::explain(const TransferError& e) const {
    const int lang = options_.lang;
    const QString server =
        e.detail().isEmpty() ? QString() : QStringLiteral(" (") + e.detail() + QLatin1Char(')');
    switch (e.failure()) {
    case Failure::Login:
        return Text(Say::LoginRefused, lang) + QStringLiteral(" (") + options_.target.display() +
               QLatin1Char(')');
    case Failure::Connect:
        return Text(Say::CannotConnect, lang) + options_.target.display() + server;
    case Failure::Security:
        return Text(options_.target.protocol == Protocol::Sftp ? Say::HostKeyRejected : Say::SecureFailed,
                    lang) +
               e.detail();
    case Failure::Lost:
        return Text(Say::ConnectionLost, lang) + e.detail();
    case Failure::Cancelled:
        return Text(Say::Cancelled, lang);
    case Failure::Denied:
        return Text(Say::PermissionDenied, lang) + RemoteFolderOf(options_.target, e.name()) + server;
    case Failure::NoFolder:
        return Text(Say::RemoteFolderMissing, lang) + RemoteFolderOf(options_.target, e.name()) + server;
    case Failure::Full:
        return Text(Say::RemoteDiskFull, lang) + e.name() + server;
    case Failure::Refused:
        return Text(Say::ServerRefused, lang) + e.name() + server;
    case Failure::TooLarge:
        return Text(Say::ListingTooLarge, lang) + e.name() + server;
    case Failure::Slow:
        return Text(Say::ServerTooSlow, lang) + e.name() + server;
    case Failure::TooDeep:
        return Text(Say::ReplyTooDeep, lang) + e.name() + server;
    case Failure::Endless:
        return Text(Say::ListingEndless, lang) + e.name() + server;
    case Failure::Local:
    case Failure::NotFound:
        break;
    }
    return Text(Say::FileFailed, lang) + e.detail();
}

Publisher::Publisher(AlbumContents album, PublishOptions options)
    : album_(std::move(album)), options_(std::move(options)) {
    options_.jobs = std::clamp(options_.jobs, 1, PublishOptions::MaxJobs);
    options_.connection.partJobs = options_.jobs;
    // One policy for every connection of the upload: when one backs off, all do.
    if (!options_.connection.retry)
        options_.connection.retry = std::make_shared<RetryPolicy>(options_.attempts, options_.retryPauseMs);
    const int lang = options_.lang;
    for (const QString& name : album_.linkedOut)
        warnings_ << Text(Say::LinkLeadsOut, lang) + name;
    for (const QString& name : album_.notPages)
        warnings_ << Text(Say::NotAPage, lang) + name;
    if (album_.folderElsewhere)
        warnings_ << Text(Say::FolderToSend, lang) + QDir::toNativeSeparators(album_.folder);
}

Publisher::~Publisher() = default;

const UploadPlan& Publisher::prepare(const CancelCheck& cancelled) {
    readServerState(cancelled);
    stampFiles(cancelled);
    decidePlan();
    return plan_;
}

// Logs in and reads the manifest and the listings of the album's own folders.
void Publisher::readServerState(const CancelCheck& cancelled) {
    const int lang = options_.lang;
    remote_ = OpenRemote(options_.target, options_.connection);
    try {
        if (options_.privateAlbum) makePrivate();
    } catch (const TransferError& e) {
        throw Error(explain(e));
    }
    QStringList folders = FoldersOf(album_.files);
    // A private album lies in one folder; what a public upload of it left lies in the album's own.
    if (private_) {
        folders += private_->clearFolders();
        folders.removeDuplicates();
    }
    try {
        std::optional<QByteArray> bytes;
        try {
            bytes = remote_->download(QLatin1String(ManifestName), MaxManifestBytes);
        } catch (const TransferError& e) {
            if (e.failure() != Failure::TooLarge) throw;
            warnings_ << Text(Say::ManifestTooLarge, lang);
        }
        int ignored = 0;
        manifest_ = bytes ? ReadManifest(*bytes, &ignored) : std::nullopt;
        if (ignored > 0) warnings_ << Text(Say::ManifestEntriesIgnored, lang) + QString::number(ignored);
        // A tree that lost albums names their folders in its manifest still, up to as many as it has
        // left; a manifest naming far more folders than the album is damaged (or not ours).
        const qsizetype allowed = folders.size() + std::max<qsizetype>(SpareFolders, folders.size());
        if (manifest_ && FolderCount(manifest_->keys()) > allowed) {
            warnings_ << Text(Say::ManifestDamaged, lang);
            manifest_.reset();
        }
        // Their folders are listed too, so what is still there stays known and --delete takes it away.
        if (manifest_) {
            const QSet<QString> own(folders.cbegin(), folders.cend());
            for (const QString& folder : FoldersOf(manifest_->keys()))
                if (!own.contains(folder)) folders << folder;
        }
        if (private_ && manifest_) {
            // Clear names a public upload left; an earlier private one leaves only opaque names.
            int clear = 0;
            for (auto it = manifest_->cbegin(); it != manifest_->cend(); ++it)
                if (!IsOpaqueName(it.key()) &&
                    std::none_of(album_.files.cbegin(), album_.files.cend(),
                                 [&](const AlbumFile& f) { return f.name == it.key(); }))
                    ++clear;
            if (clear > 0) warnings_ << Text(Say::PublicFilesLeft, lang) + QString::number(clear);
        }
        // Only the album's own folders and those of its manifest: nothing else is ever looked at.
        listing_.clear();
        for (const QString& folder : folders) {
            StopIfCancelled(cancelled, lang);
            if (const std::optional<Listing> l = remote_->list(folder)) listing_.insert(*l);
        }
    } catch (const TransferError& e) {
        throw Error(explain(e));
    }
}

// The album in its private form: the key file the target holds decides the album key.
void Publisher::makePrivate() {
    std::optional<QByteArray> keyFile;
    try {
        keyFile = remote_->download(QLatin1String(KeyFileName), MaxKeyFileBytes);
    } catch (const TransferError& e) {
        if (e.failure() != Failure::TooLarge) throw;
    }
    private_ = std::make_unique<PrivateAlbum>(album_, keyFile, options_.albumPassword,
                                              options_.target.display(), options_.lang);
    album_ = private_->contents();
    options_.steps.push_back(private_->step());
}

// The size and hash each file goes out with, and what its picture gives away.
void Publisher::stampFiles(const CancelCheck& cancelled) {
    const int lang = options_.lang;
    // A file's hash is needed now only when the server may hold it already; the others are hashed
    // as they go out. What an earlier run learnt of an unchanged file is not worked out again.
    if (options_.useLocalHashes) hashes_ = LocalHashes::Load(album_.folder);
    const std::size_t n = album_.files.size();
    stamps_.assign(n, FileStamp{});
    local_.assign(n, std::nullopt);
    forms_.assign(n, SentForm::AsItIs);
    marks_.assign(n, -1);
    privacy_.clear();
    notCleaned_.clear();
    clearStamps_.assign(n, FileStamp{});
    for (std::size_t i = 0; i < n; ++i) {
        StopIfCancelled(cancelled, lang);
        AlbumFile& f = album_.files[i];
        // As the album's files were looked at a moment ago, where that told the time.
        local_[i] =
            f.modified >= 0 ? std::optional<LocalStamp>(LocalStamp{f.size, f.modified}) : StampOf(f.path);
        // An encrypted file's size on the server follows from its clear size.
        const qint64 onServer = private_ && private_->sealed(f.name) ? SealedFileSize(f.size) : f.size;
        const LocalStamp here = local_[i].value_or(LocalStamp{-1, -1});
        LocalHashes::Known plain = hashes_.find(f.name, SentForm::AsItIs, here);
        if (MayCarryPrivacyMarks(private_ ? private_->clearName(f.name) : f.name)) {
            if (plain.marks < 0) {
                const PrivacyMarks m = ReadPrivacyMarks(f.path);
                plain.marks = (m.location ? 1 : 0) | (m.serial ? 2 : 0);
                if (local_[i]) hashes_.put(f.name, SentForm::AsItIs, here, plain);
            }
            marks_[i] = plain.marks;
            if (plain.marks > 0)
                privacy_.push_back({private_ ? private_->clearName(f.name) : f.name, (plain.marks & 1) != 0,
                                    (plain.marks & 2) != 0});
            // Every picture, not only those found out: what is kept is what is known to be safe.
            if (options_.stripLocation) {
                LocalHashes::Known clean = hashes_.find(f.name, SentForm::WithoutPrivacy, here);
                QString why;
                if (clean.sha256.isEmpty() || clean.size < 0) {
                    try {
                        const QByteArray stripped = Stripped(*OpenLocal(f.path, lang), f, lang);
                        clean = {Sha256Of(stripped), stripped.size(), plain.marks};
                        if (local_[i]) hashes_.put(f.name, SentForm::WithoutPrivacy, here, clean);
                    } catch (const Error& e) {
                        why = e.text();
                    }
                }
                if (!clean.sha256.isEmpty()) {
                    forms_[i] = SentForm::WithoutPrivacy;
                    f.size = clean.size;
                    stamps_[i] = {clean.size, clean.sha256};
                    continue;
                }
                // Cannot be cleaned: what it holds is not known to be safe, so it stays at home.
                notCleaned_ << f.name;
                warnings_ << why;
            }
        }
        stamps_[i].size = f.size;
        // Known from an earlier run: nothing to read now or while it goes.
        if (!plain.sha256.isEmpty() && plain.size == f.size) {
            stamps_[i].sha256 = plain.sha256;
            continue;
        }
        if (!manifest_) continue;
        const auto known = manifest_->constFind(f.name);
        if (known == manifest_->cend() || known->size != onServer || listing_.value(f.name, -1) != onServer)
            continue;
        stamps_[i].sha256 = HashFile(f.path, cancelled);
        StopIfCancelled(cancelled, lang);
        if (local_[i] && !stamps_[i].sha256.isEmpty())
            hashes_.put(f.name, SentForm::AsItIs, here, {stamps_[i].sha256, f.size, plain.marks});
    }
    // What goes encrypted is known on the server by its sealed size and the keyed hash of its clear bytes.
    for (std::size_t i = 0; i < n; ++i) {
        clearStamps_[i] = stamps_[i];
        if (!private_ || !private_->sealed(album_.files[i].name)) continue;
        stamps_[i].size = SealedFileSize(stamps_[i].size);
        if (!stamps_[i].sha256.isEmpty()) stamps_[i].sha256 = private_->key().recordedHash(stamps_[i].sha256);
        album_.files[i].size = stamps_[i].size;
    }
}

void Publisher::decidePlan() {
    plan_ = PlanUpload(album_.files, stamps_, manifest_, listing_, options_.deleteOld);
    if (!notCleaned_.isEmpty()) {
        std::erase_if(plan_.send, [&](std::size_t i) {
            if (!notCleaned_.contains(album_.files[i].name)) return false;
            plan_.bytesToSend -= album_.files[i].size;
            return true;
        });
        // What the server holds of it from an earlier run is not what was asked for now.
        std::erase_if(plan_.unchanged,
                      [&](std::size_t i) { return notCleaned_.contains(album_.files[i].name); });
    }
}

// What a connection tells the reporting thread.
struct Publisher::RunEvent {
    enum class Kind { Started, Progress, Sent, Failed, Retrying, NotSent };
    Kind kind;
    std::size_t job;  // index into plan_.send
    qint64 bytes = 0; // Progress: sent of the file; Sent: its size; Retrying: the attempt
    QString text = {};
    Failure failure = Failure::Local;
    FileStamp stamp = {};        // Sent: what went out
    QByteArray clearSha256 = {}; // Sent through a step that encrypts: the hash of the clear bytes
};

// The state of one send(), shared by the connections that send and the thread that reports. Each
// lock sits with the fields it guards; what the connections read besides is not written while they
// run.
struct Publisher::Run {
    using Kind = RunEvent::Kind;
    using Event = RunEvent;

    explicit Run(std::size_t count) : count(count) {}
    const std::size_t count; // files to send

    // Files handed out and news told back: the reporting thread waits on wake for either.
    struct {
        std::mutex mutex;
        std::condition_variable wake;
        std::size_t next = 0; // the next job to hand out
        int running = 0;      // connections still at work
        bool stop = false;    // no new file is started
        bool broken = false;  // a connection ended on something it could not even report
        std::deque<Event> events;
    } board;

    // What the server holds as far as we know.
    struct {
        std::mutex mutex;
        Manifest files;
        qsizetype sentCount = 0;
    } known;

    std::mutex manifestUpload; // one interim manifest goes out at a time
    std::atomic<bool> cancel{false};

    // The next file for a connection; none when every file is out or the run stops.
    std::optional<std::size_t> take() {
        std::lock_guard lock(board.mutex);
        if (board.stop || cancel || board.next >= count) return std::nullopt;
        return board.next++;
    }
    // No stop and no cancel so far.
    bool going() {
        std::lock_guard lock(board.mutex);
        return !board.stop && !cancel;
    }
    void post(Event e) {
        {
            std::lock_guard lock(board.mutex);
            board.events.push_back(std::move(e));
        }
        board.wake.notify_all();
    }
    void stopAll(bool broke = false) {
        std::lock_guard lock(board.mutex);
        board.stop = true;
        board.broken = board.broken || broke;
    }
    void connectionDone() noexcept {
        {
            std::lock_guard lock(board.mutex);
            --board.running;
        }
        board.wake.notify_all();
    }
    // Whatever the server holds under the name now, it is not what we know of it.
    void forget(const QString& name) {
        std::lock_guard lock(known.mutex);
        known.files.remove(name);
    }
    // Records what arrived; every ManifestEvery files, the manifest to put up now, so that a long
    // upload that breaks off later need not start again from the beginning.
    std::optional<Manifest> arrived(const QString& name, const FileStamp& stamp) {
        std::lock_guard lock(known.mutex);
        known.files.insert(name, stamp);
        if (++known.sentCount % ManifestEvery != 0) return std::nullopt;
        return known.files;
    }
};

Outgoing Publisher::readAndStep(std::size_t index) const {
    const int lang = options_.lang;
    const AlbumFile& file = album_.files[index];
    Outgoing out{file, OpenLocal(file.path, lang), {}, {}};
    // Cleaned again as it goes: the file may have changed since the plan.
    if (forms_[index] == SentForm::WithoutPrivacy) {
        auto cleaned = std::make_unique<QBuffer>();
        cleaned->setData(Stripped(*out.data, file, lang));
        cleaned->open(QIODevice::ReadOnly);
        out.data = std::move(cleaned);
    }
    for (const SendStep& step : options_.steps)
        step(out);
    return out;
}

std::optional<Manifest> Publisher::sendOneFile(Run& run, std::size_t job, std::unique_ptr<RemoteFolder>& own,
                                               RemoteFolder*& remote, std::optional<Outgoing> ready) {
    const int lang = options_.lang;
    const std::size_t index = plan_.send[job];
    const AlbumFile& file = album_.files[index];
    run.post({Run::Kind::Started, job});
    // Every failure of this file ends here as its reason, whatever was thrown.
    auto failed = [&](const QString& reason) {
        run.forget(file.name);
        run.post({Run::Kind::Failed, job, 0, reason, Failure::Local});
        return std::nullopt;
    };
    for (int attempt = 1;; ++attempt) {
        try {
            if (!remote) {
                own = OpenRemote(options_.target, options_.connection);
                remote = own.get();
            }
            // Opened again for every try: what went out before is gone.
            Outgoing out = ready ? std::move(*ready) : readAndStep(index);
            ready.reset();
            const bool hashing = out.recordedSha256.isEmpty() &&
                                 (stamps_[index].sha256.isEmpty() || forms_[index] != SentForm::AsItIs ||
                                  !options_.steps.empty());
            Sha256 hash;
            const RemoteFolder::Sink sink = [&](const char* data, qint64 n) { hash.add(data, n); };
            // Reported every quarter megabyte: often enough for a bar, rarely enough to cost nothing.
            qint64 reported = 0;
            const Progress progress = [&](qint64 sent) {
                if (sent - reported >= ProgressStep || (sent == file.size && sent != reported)) {
                    reported = sent;
                    run.post({Run::Kind::Progress, job, sent});
                }
                return !run.cancel.load();
            };
            remote->upload(*out.data, file.name, progress, hashing ? sink : RemoteFolder::Sink());
            const FileStamp stamp{out.data->size(), !out.recordedSha256.isEmpty() ? out.recordedSha256
                                                    : hashing                     ? hash.hex()
                                                                                  : stamps_[index].sha256};
            std::optional<Manifest> interim = run.arrived(file.name, stamp);
            run.post({Run::Kind::Sent, job, file.size, {}, Failure::Local, stamp, out.clearSha256});
            return interim;
        } catch (const TransferError& e) {
            run.forget(file.name);
            Failure f = e.failure();
            if (f == Failure::NotFound) f = Failure::NoFolder; // a folder that could not be made
            if (f == Failure::Cancelled) {
                run.post({Run::Kind::NotSent, job, 0, {}, f});
                return std::nullopt;
            }
            const TransferError shown(f, e.code(), e.detail(), e.name(), e.retryAfter());
            // Only a passing trouble is worth another try; the next request waits the pause out.
            if (!options_.connection.retry->retries(attempt, shown)) {
                // The server is gone or will not have us: no connection starts another file.
                if (StopsUpload(f) || IsTransient(f)) run.stopAll();
                run.post({Run::Kind::Failed, job, 0, explain(shown), f});
                return std::nullopt;
            }
            run.post({Run::Kind::Retrying, job, attempt, explain(e), f});
            if (run.cancel) {
                run.post({Run::Kind::NotSent, job, 0, {}, Failure::Cancelled});
                return std::nullopt;
            }
        } catch (const Error& e) {
            return failed(e.text());
        } catch (const std::bad_alloc&) {
            return failed(Text(Say::OutOfMemory, lang));
        } catch (const std::exception& e) {
            return failed(Text(Say::Unexpected, lang) + QStringLiteral(": ") +
                          QString::fromLocal8Bit(e.what()));
        } catch (...) {
            return failed(Text(Say::Unexpected, lang));
        }
    }
}

// Makes a connection's next files ready (read, cleaned, encrypted) on a thread of its own while the
// connection sends those before, so that the steps' work and the wire no longer take turns. It hands
// files over in batches: in this machine's world a thread that sleeps and wakes for every small file
// costs more than the work it would overlap.
class Publisher::ReadAhead {
public:
    struct Ready {
        std::size_t job;
        std::optional<Outgoing> out; // none when making it failed: made again where its failure is told
    };

    ReadAhead(const Publisher& publisher, Run& run)
        : publisher_(publisher), run_(run), thread_([this](std::stop_token stop) { work(stop); }) {}
    ~ReadAhead() {
        {
            std::lock_guard lock(mutex_); // so the wake-up cannot slip in before the thread waits
            thread_.request_stop();
        }
        space_.notify_all();
    }

    // The next file to send, or none when the run has no more (or stopped).
    std::optional<Ready> next() {
        std::unique_lock lock(mutex_);
        // Asleep until a batch is there, not just a file: fewer wake-ups for both threads.
        made_.wait(lock, [&] { return done_ || ready_.size() >= BatchFiles || bytes_ >= BatchBytes; });
        if (ready_.empty() || !run_.going()) return std::nullopt;
        Ready r = std::move(ready_.front());
        ready_.pop_front();
        bytes_ -= r.out ? r.out->data->size() : 0;
        if (waiting_ && ready_.size() <= MaxFiles / 2 && bytes_ <= MaxBytes / 2) space_.notify_all();
        return r;
    }

private:
    // A batch, and how far ahead of the wire the thread may run.
    static constexpr std::size_t BatchFiles = 8, MaxFiles = 32;
    static constexpr qint64 BatchBytes = 4 << 20, MaxBytes = 32 << 20;

    void work(std::stop_token stop) noexcept {
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                waiting_ = true;
                space_.wait(lock, [&] {
                    return stop.stop_requested() || (ready_.size() < MaxFiles && bytes_ < MaxBytes);
                });
                waiting_ = false;
                if (stop.stop_requested()) break;
            }
            const std::optional<std::size_t> job = run_.take();
            if (!job) break;
            Ready r{*job, std::nullopt};
            try {
                r.out.emplace(publisher_.readAndStep(publisher_.plan_.send[*job]));
            } catch (...) {
                r.out.reset();
            }
            std::lock_guard lock(mutex_);
            bytes_ += r.out ? r.out->data->size() : 0;
            ready_.push_back(std::move(r));
            if (ready_.size() >= BatchFiles || bytes_ >= BatchBytes) made_.notify_all();
        }
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        made_.notify_all();
    }

    const Publisher& publisher_;
    Run& run_;
    std::mutex mutex_;
    std::condition_variable made_, space_;
    std::deque<Ready> ready_; // in the order they were handed out
    qint64 bytes_ = 0;        // of the files in ready_
    bool done_ = false;       // no file is made any more
    bool waiting_ = false;    // the thread waits for space
    std::jthread thread_;     // last: it starts once the rest is there
};

void Publisher::sendFiles(Run& run, RemoteFolder* given) noexcept {
    try {
        std::unique_ptr<RemoteFolder> own;
        RemoteFolder* remote = given;
        // Worth a thread only where the steps do real work on the bytes.
        const bool worked = !options_.steps.empty() ||
                            std::find(forms_.begin(), forms_.end(), SentForm::WithoutPrivacy) != forms_.end();
        std::optional<ReadAhead> ahead;
        if (worked) ahead.emplace(*this, run);
        for (;;) {
            std::optional<std::size_t> job;
            std::optional<Outgoing> ready;
            if (ahead) {
                std::optional<ReadAhead::Ready> r = ahead->next();
                if (!r) break;
                job = r->job;
                if (r->out) ready.emplace(std::move(*r->out));
            } else {
                job = run.take();
                if (!job) break;
            }
            const std::optional<Manifest> interim = sendOneFile(run, *job, own, remote, std::move(ready));
            if (!interim) continue;
            std::lock_guard lock(run.manifestUpload);
            try {
                remote->uploadBytes(WriteManifest(*interim), QLatin1String(ManifestName));
            } catch (const TransferError&) {
                // the next file will meet the same trouble and report it
            }
        }
    } catch (...) {
        // Not even the failure could be told (no memory left for it): the run stops and says so.
        run.stopAll(true);
    }
    run.connectionDone();
}

// What the reporting thread has made of the connections' news so far.
struct Publisher::Tally {
    explicit Tally(std::size_t count)
        : inFlight(count, 0), reported(count, false), stamps(count), clearHashes(count) {}
    std::vector<qint64> inFlight;                 // bytes of the files going out now
    std::vector<bool> reported;                   // files whose outcome is known
    std::vector<std::optional<FileStamp>> stamps; // of the files that arrived
    std::vector<QByteArray> clearHashes;          // of those that went encrypted, their clear bytes'
    qint64 done = 0;                              // bytes of the files finished, sent or not
    int started = 0;
    // The whole upload's bytes so far: finished files and what the others have sent of theirs. Shown
    // never to go back, though a file that is tried again starts over.
    qint64 shown = 0;
    qint64 overall(qint64 total) {
        qint64 all = done;
        for (qint64 b : inFlight)
            all += b;
        shown = std::max(shown, std::min(all, total));
        return shown;
    }
};

QString Publisher::shownName(std::size_t index) const {
    const QString& name = album_.files[index].name;
    return private_ ? private_->clearName(name) : name;
}

void Publisher::report(RunEvent& e, Tally& t, PublishObserver& observer, PublishSummary& s) {
    // Told by the album's own name, also where it goes under an opaque one.
    AlbumFile file = album_.files[plan_.send[e.job]];
    file.name = shownName(plan_.send[e.job]);
    const int count = static_cast<int>(plan_.send.size());
    switch (e.kind) {
    case Run::Kind::Started:
        observer.fileStarted(file, ++t.started, count);
        break;
    case Run::Kind::Progress:
        t.inFlight[e.job] = std::min(e.bytes, file.size);
        observer.progress(t.inFlight[e.job], file.size, t.overall(plan_.bytesToSend), plan_.bytesToSend);
        break;
    case Run::Kind::Sent:
        t.inFlight[e.job] = 0;
        t.done += file.size;
        t.reported[e.job] = true;
        t.stamps[e.job] = e.stamp;
        t.clearHashes[e.job] = e.clearSha256;
        s.sent << file.name;
        s.bytesSent += file.size;
        observer.progress(file.size, file.size, t.overall(plan_.bytesToSend), plan_.bytesToSend);
        observer.fileSent(file);
        break;
    case Run::Kind::Failed:
        t.inFlight[e.job] = 0;
        t.done += file.size;
        t.reported[e.job] = true;
        s.failed << file.name + QStringLiteral(": ") + e.text;
        observer.fileFailed(file, e.text);
        if ((StopsUpload(e.failure) || IsTransient(e.failure)) && s.stopReason.isEmpty())
            s.stopReason = e.text;
        break;
    case Run::Kind::Retrying:
        t.inFlight[e.job] = 0;
        observer.retrying(file, static_cast<int>(e.bytes), e.text);
        break;
    case Run::Kind::NotSent:
        t.inFlight[e.job] = 0;
        t.reported[e.job] = true;
        s.cancelled = true;
        s.notSent << file.name;
        break;
    }
}

PublishSummary Publisher::send(PublishObserver& observer) {
    PublishSummary s;
    s.missing = album_.missing;
    s.notCleaned = notCleaned_;
    QElapsedTimer clock;
    clock.start();
    for (std::size_t i : plan_.unchanged)
        s.unchanged << shownName(i);

    const std::size_t count = plan_.send.size();
    Run run(count);
    if (manifest_)
        for (auto it = manifest_->begin(); it != manifest_->end(); ++it)
            if (listing_.value(it.key(), -1) == it->size) run.known.files.insert(it.key(), *it);

    for (const QString& part : plan_.leftovers)
        try {
            remote_->remove(part);
        } catch (const TransferError&) {
            // a leftover that stays does no harm
        }
    try {
        QStringList names;
        for (const AlbumFile& f : album_.files)
            names << f.name;
        remote_->abortUnfinished(names);
    } catch (const TransferError&) {
        // a store that will not list them keeps them until its own clean-up rule
    }

    Tally tally(count);
    {
        const int jobs =
            static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(options_.jobs), count));
        run.board.running = jobs;
        // Whatever happens here, the connections are stopped and waited for before run goes.
        std::vector<std::jthread> connections;
        struct StopFirst {
            Run& run;
            ~StopFirst() { run.cancel = true; }
        } const stopFirst{run};
        for (int j = 0; j < jobs; ++j)
            connections.emplace_back([this, &run, j] { sendFiles(run, j == 0 ? remote_.get() : nullptr); });
        std::unique_lock lock(run.board.mutex);
        for (;;) {
            run.board.wake.wait_for(lock, std::chrono::milliseconds(100),
                                    [&] { return !run.board.events.empty() || run.board.running == 0; });
            std::deque<Run::Event> events;
            events.swap(run.board.events);
            const bool finished = run.board.running == 0;
            lock.unlock();
            for (Run::Event& e : events)
                report(e, tally, observer, s);
            if (!run.cancel && observer.cancelRequested()) {
                run.cancel = true;
                s.cancelled = true;
            }
            lock.lock();
            if (finished && run.board.events.empty()) break;
        }
        lock.unlock();
        for (std::jthread& t : connections)
            t.join();
    }
    finishRun(run, tally, s);
    s.seconds = clock.elapsed() / 1000.0;
    return s;
}

// After the connections: what was not tried, the hashes for the next run, the old files, the manifest.
void Publisher::finishRun(Run& run, Tally& tally, PublishSummary& s) {
    const std::size_t count = plan_.send.size();
    for (std::size_t j = 0; j < count; ++j) {
        if (!tally.reported[j]) s.notSent << shownName(plan_.send[j]);
        const std::size_t i = plan_.send[j];
        if (tally.stamps[j]) stamps_[i] = *tally.stamps[j];
        if (!tally.clearHashes[j].isEmpty())
            clearStamps_[i].sha256 = tally.clearHashes[j];
        else if (tally.stamps[j])
            clearStamps_[i] = *tally.stamps[j];
    }
    if (run.board.broken && s.stopReason.isEmpty()) s.stopReason = Text(Say::OutOfMemory, options_.lang);
    const bool stopped = run.board.stop || s.cancelled;

    // The hashes of what went out, for the next run; a record that cannot be written only means
    // reading the files again next time.
    if (options_.useLocalHashes) {
        for (std::size_t i = 0; i < album_.files.size(); ++i)
            if (local_[i] && !clearStamps_[i].sha256.isEmpty())
                hashes_.put(album_.files[i].name, forms_[i], *local_[i],
                            {clearStamps_[i].sha256, clearStamps_[i].size, marks_[i]});
        if (hashes_.changed()) hashes_.save();
    }

    Manifest& known = run.known.files;
    if (options_.deleteOld && !stopped)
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
}

PublishSummary Publisher::cancelledSummary() const {
    PublishSummary s;
    s.cancelled = true;
    s.missing = album_.missing;
    for (const AlbumFile& f : album_.files)
        s.notSent << f.name;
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
    for (const QString& name : notCleaned)
        l << Text(Say::NotCleaned, lang) + name;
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
