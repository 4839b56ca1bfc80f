// An upload of an album: what is on the server already, what to send, and the sending itself.
#pragma once

#include "publish/album_contents.h"
#include "publish/local_hashes.h"
#include "publish/manifest.h"
#include "publish/remote.h"

#include <QIODevice>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace pictora::publish {

// A file of the album on its way out: what the steps before sending made of it.
struct Outgoing {
    const AlbumFile& file;
    std::unique_ptr<QIODevice> data; // open for reading, at its start
    // Set by a step that encrypts: the hash of the clear bytes, and what the manifest records instead
    // of the hash of what goes out (which a fresh nonce changes every time).
    QByteArray clearSha256, recordedSha256;
};
// One step between reading a file and sending it (taking out the location, or encrypting it for a
// private album): replaces out.data, or throws Error saying why the file cannot go. Called on the
// sending connections' threads, for several files at once.
using SendStep = std::function<void(Outgoing& out)>;

// Asked on the thread that runs prepare(), between files and inside long reads; true stops it.
using CancelCheck = std::function<bool()>;

struct PublishOptions {
    Target target;
    Connection connection;
    bool deleteOld = false;     // remove files of ours the album no longer has
    int attempts = 3;           // tries per file before it counts as failed (only for passing troubles)
    int retryPauseMs = 500;     // grows with each try
    int jobs = 1;               // connections that send at the same time (1 to MaxJobs)
    bool useLocalHashes = true; // remember the files' hashes by size and time between runs
    // Pictures go with only what is known to be safe of their metadata (orientation, colour profile,
    // title, description, author, rights, alt text; the files on disk are not touched); one that
    // cannot be cleaned safely is not sent at all, and the run does not count as complete.
    bool stripLocation = false;
    int lang = 1; // 0 Russian, 1 English
    // Steps every file passes after reading (and stripping) before it is sent; what goes out is
    // hashed for the manifest as it is sent.
    std::vector<SendStep> steps;
    // A private album: everything goes encrypted under opaque names, opened in the browser with this
    // password (see private_album.h).
    bool privateAlbum = false;
    QString albumPassword;
    static constexpr int MaxJobs = 8;
};

// Told about the upload as it goes; called on the thread that runs send(), also when several
// connections send at once.
class PublishObserver {
public:
    virtual ~PublishObserver() = default;
    virtual void fileStarted(const AlbumFile& /*file*/, int /*index*/, int /*count*/) {}
    // Bytes of the current file and of the whole upload that have gone out.
    virtual void progress(qint64 /*fileSent*/, qint64 /*fileSize*/, qint64 /*allSent*/, qint64 /*allSize*/) {}
    virtual void fileSent(const AlbumFile& /*file*/) {}
    virtual void fileFailed(const AlbumFile& /*file*/, const QString& /*reason*/) {}
    virtual void retrying(const AlbumFile& /*file*/, int /*attempt*/, const QString& /*reason*/) {}
    // Asked often; true ends the upload after (or in the middle of) the current file.
    virtual bool cancelRequested() { return false; }
};

struct PublishSummary {
    QStringList sent;       // arrived whole under their names
    QStringList unchanged;  // already there
    QStringList failed;     // "name: reason"
    QStringList notSent;    // not tried (cancelled, or the upload stopped)
    QStringList notCleaned; // held back: could not be sent without their metadata as asked
    QStringList deleted;
    QStringList missing; // referred to by the pages but not in the folder
    qint64 bytesSent = 0;
    double seconds = 0;
    bool cancelled = false;
    QString stopReason; // why the upload stopped before its end
    bool complete() const {
        return failed.isEmpty() && notSent.isEmpty() && notCleaned.isEmpty() && !cancelled &&
               stopReason.isEmpty();
    }
    // The summary as lines of text.
    QStringList report(int lang) const;
};

class PrivateAlbum;

class Publisher {
public:
    Publisher(AlbumContents album, PublishOptions options);
    ~Publisher();

    // Logs in, reads the manifest and the remote folders, hashes the album's files and decides what
    // to send. Throws Error (credentials refused, no connection, ...) with a text in options.lang;
    // when cancelled says yes, Error with Say::Cancelled and nothing sent.
    const UploadPlan& prepare(const CancelCheck& cancelled = {});
    bool hadManifest() const { return manifest_.has_value(); }
    // What prepare() found worth telling: manifest entries ignored, a manifest refused, links that
    // lead out of the album, first pages that are no pages, the folder sent when it lies elsewhere.
    const QStringList& warnings() const { return warnings_; }

    // The pictures, of every kind, that carry a GPS position or a camera serial number, in album order.
    struct PrivacyNote {
        QString name;
        bool location = false;
        bool serial = false;
    };
    const std::vector<PrivacyNote>& privacy() const { return privacy_; }

    // The summary of an upload cancelled while it was being prepared: nothing went.
    PublishSummary cancelledSummary() const;

    // Sends what prepare() decided, then the new manifest. Failures end up in the summary, whatever
    // a sending thread met (nothing it throws leaves it).
    PublishSummary send(PublishObserver& observer);

    const AlbumContents& album() const { return album_; }
    const UploadPlan& plan() const { return plan_; }
    const PublishOptions& options() const { return options_; }
    // A private album: what prepare() made of it (null for an album that goes in the clear).
    const PrivateAlbum* privateAlbum() const { return private_.get(); }

    // The text for a failure, in the options' language, with the server's own words.
    QString explain(const TransferError& e) const;

private:
    struct Run;
    struct RunEvent;
    // The steps of prepare().
    void readServerState(const CancelCheck& cancelled);
    void makePrivate();
    void stampFiles(const CancelCheck& cancelled);
    void decidePlan();
    // One connection's share of the sending: takes files from run until none is left.
    void sendFiles(Run& run, RemoteFolder* given) noexcept;
    // One file, tried as often as its failure allows; whatever it meets is told to run as the file's
    // outcome. The manifest to put up now, when it is time for one.
    // ready: the file as the steps made it already, for the first try.
    std::optional<Manifest> sendOneFile(Run& run, std::size_t job, std::unique_ptr<RemoteFolder>& own,
                                        RemoteFolder*& remote, std::optional<Outgoing> ready = {});
    class ReadAhead;
    // The file as it goes out: read, then each step of the way (stripping, the options' steps).
    Outgoing readAndStep(std::size_t index) const;
    // The reporting thread's side: the connections' news told to the observer and the summary.
    struct Tally;
    void report(RunEvent& e, Tally& tally, PublishObserver& observer, PublishSummary& s);
    void finishRun(Run& run, Tally& tally, PublishSummary& s);
    // The name a file is told by: the album's own, also for one that goes under an opaque name.
    QString shownName(std::size_t index) const;

    AlbumContents album_;
    PublishOptions options_;
    std::unique_ptr<RemoteFolder> remote_;
    std::vector<FileStamp> stamps_;
    std::vector<std::optional<LocalStamp>> local_;
    std::vector<SentForm> forms_;
    std::vector<FileStamp> clearStamps_; // of what enters the steps, where a step encrypts
    std::unique_ptr<PrivateAlbum> private_;
    std::vector<int> marks_; // privacy marks per file, -1 for none read
    std::vector<PrivacyNote> privacy_;
    QStringList notCleaned_;
    LocalHashes hashes_;
    std::optional<Manifest> manifest_;
    Listing listing_;
    UploadPlan plan_;
    QStringList warnings_;
};

// Reads the first line of a password file (without its line end).
std::optional<QString> ReadPasswordFile(const QString& path);

} // namespace pictora::publish
