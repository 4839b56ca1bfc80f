// The upload dialog's own texts, Russian and English.
#pragma once

#include <QString>

namespace skylift {

enum class T {
    Title,
    Album,
    Server,
    ServerHint,
    Folder,
    User,
    Password,
    Remember,
    Check,
    Send,
    Cancel,
    Close,
    Checking,
    DeleteOld,
    FileProgress,
    TotalProgress,
    Done,
    NotStored,
    Report, // the report box, as a screen reader names it
    StripLocation,
    Kind,   // the kind of target
    Bucket, // S3: the server field names the bucket
    Endpoint,
    EndpointHint,
    Region,
    PathStyle,
    AccessKey,      // S3: the user field
    SecretKey,      // S3: the password field
    Prefix,         // S3: the folder field
    RememberSecret, // S3: the remember box
    AlbumStrips,    // under the strip box: the album itself asks for it
    PrivateAlbum,   // the box: the album goes encrypted, opened with a password in the browser
    AlbumPassword,
    AlbumPasswordAgain,
    PasswordsDiffer, // the album's password typed twice differently
    Count_
};

QString Tr(T text, int lang);

} // namespace skylift
