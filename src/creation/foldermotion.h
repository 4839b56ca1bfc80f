// What moves among a folder's pictures. A Live Photo is a still and the QuickTime clip that shares its
// content identifier, whatever their names: one album item, whose clip is no item of its own. A Motion
// Photo is a still that carries its clip. Found by reading the files' metadata only, never a whole clip.
#pragma once

#include "creation/folderlisting.h"
#include "imaging/motionphoto.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace pictora {

struct PictureMotion {
    QString liveClip;                  // a Live Photo: its clip's file name in the folder
    std::optional<ByteRange> embedded; // a Motion Photo: where its clip lies in the picture file
};

struct FolderMotion {
    QHash<QString, PictureMotion> pictures; // by picture file name; only the pictures that move
    QStringList liveClips;                  // the clips that belong to a still, in the folder's order

    const PictureMotion* find(const QString& picture) const {
        const auto it = pictures.constFind(picture);
        return it == pictures.constEnd() ? nullptr : &*it;
    }
};

// The motion of the pictures of the folder dir (file names, in the album's order) and the clips among
// entries (its listing) that belong to them. A still pairs with at most one clip and a clip with one
// still: where several share an identifier, the first picture takes the first clip by name, and the
// rest stand alone. Stills are read for their identifier only when some clip of the folder has one.
FolderMotion FindFolderMotion(const QString& dir, const std::vector<FolderEntry>& entries,
                              const QStringList& pictures);

// The clips that are album items of their own: clips, without the Live Photos' clips.
QStringList ClipsOfTheirOwn(const QStringList& clips, const FolderMotion& motion);

} // namespace pictora
