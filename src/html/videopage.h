// What pages show of a video clip: the mark on its thumbnail (a play sign and its length), the alt text
// that says it is a clip, and the player on its own page.
#pragma once

#include "model/album.h"

#include <QString>
#include <QStringList>

namespace pictora {

// Whether album item k (1-based) is a video clip.
bool IsClipItem(const Album& album, int k);

// A clip's length as a player shows it: "0:07", "12:30", "1:02:03".
QString ClipLength(double seconds);

// The line under a clip's thumbnail: a play sign and its length; empty for a picture or a clip whose
// length is not known.
QString ClipMark(const Album& album, int k);

// The long side of a clip's copy for browsers: the album's web size, else a full-HD screen's.
int ClipCopyLongSideOf(const Album& album);

// The player of clip k on its page: <video controls playsinline preload="metadata" poster=... width
// height> with the source it plays (the clip itself, else its copy) and that source's exact type.
// Empty for a picture.
QString VideoElement(const Album& album, int k);

// Whether the clip's poster has its copy in the copies' folder.
bool HasClipPoster(const Album& album, const QString& clipName);

// The alt text of item k's thumbnail given the one a picture would have: for a clip it says it is one
// and how long it plays (base empty: the clip's name stands for it).
QString ClipAltText(const Album& album, int k, const QString& base);

} // namespace pictora
