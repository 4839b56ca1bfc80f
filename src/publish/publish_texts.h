// The texts the uploader shows, in Russian and English; shared by pictora-cli publish and the
// Skylift upload dialog.
#pragma once

#include <QString>

namespace pictora::publish {

enum class Say {
    BadAddress,       // the address is not ftp://, ftps://, sftp://, dav://, davs:// or s3://
    NoAlbumPages,     // the folder holds no first index page
    NoFolder,         // the album folder does not exist
    AlbumFileRefused, // the album file cannot be read
    MissingFile,      // a page refers to a file that is not in the folder
    LoginRefused,
    CannotConnect,
    ConnectionLost,
    SecureFailed,
    HostKeyRejected,
    FileFailed,
    Cancelled,
    SummarySent,
    SummaryUnchanged,
    SummaryFailed,
    SummaryNotSent,
    SummaryDeleted,
    SummaryMissing,
    SummaryRate,
    AllArrived,
    NotAllArrived,
    NothingToSend,
    WillSend,
    WillDelete,
    DryRun,
    NoManifest,
    Sending,
    PasswordFileUnreadable,
    ManifestEntriesIgnored, // + how many entries named places outside the album
    ManifestTooLarge,       // the manifest is over the size we read
    ManifestDamaged,        // the manifest names more folders than the album has
    ListingTooLarge,        // + the folder
    PermissionDenied,       // + the remote file or folder, then the server's reason
    RemoteFolderMissing,    // + the folder, then the server's reason
    RemoteDiskFull,         // + the file, then the server's reason
    ServerRefused,          // + the file, then the server's reason
    LinkLeadsOut,           // + the name of a link whose target lies outside the album folder
    NotAPage,               // + a first page named by the album file that is no HTML page
    FolderToSend,           // + the folder whose files go, when it is not beside the album file
    PasswordInAddress,      // warning: a password written in the address
    PrivacyFound,           // + how many pictures carry a GPS position or a camera serial number
    PrivacyStripped,        // every picture goes with only what is safe
    PrivacyKept,            // they go as they are
    PrivacyLocation,        // "GPS position"
    PrivacySerial,          // "serial number"
    NotCleaned,             // + a picture whose metadata could not be removed safely: not sent
    CredentialsUnreadable,  // + the credentials file (and profile) that gave no keys
    NoStoreKeys,            // an s3:// target without keys: where they may come from
    PrivacyHowToStrip,      // how pictora-cli sends them without
    OutOfMemory,            // (+ ": " and the file that could not go for want of it)
    Unexpected,             // (+ ": " and what was met: a fault of the program, not of the file)
    ServerTooSlow,          // + what was asked for, then the bound it broke
    ReplyTooDeep,           // + the folder whose listing is nested deeper than any real one
    ListingEndless,         // + the folder whose listing's pages never end
    AlbumPasswordEmpty,     // a private album needs a password that is not empty
    AlbumPasswordWrong,     // + the target: its private album is not opened by this password
    AlbumPasswordMissing,   // --private without a password from a file or the environment
    PrivateAlbumPlan,       // the plan: the album goes private
    PrivateKeyRewrapped,    // the plan: a new password wraps the album key again
    PublicFilesLeft,        // + how many files of an earlier, public upload the target still holds
    Count_
};

// The text in language lang (0 Russian, 1 English).
QString Text(Say what, int lang);

// A byte count for people: "734 B", "12.5 KB", "3.2 MB" (Russian: "Б", "КБ", "МБ").
QString Bytes(qint64 n, int lang);

} // namespace pictora::publish
