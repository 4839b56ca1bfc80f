#include "creation/foldermotion.h"

#include <QDir>
#include <QSet>

namespace pictora {
namespace {

// The kinds of still a phone writes with a motion: JPEG and HEIF.
bool CanMove(const QString& name) {
    for (const char* pattern : {"*.jpg", "*.jpeg", "*.heic", "*.heif"})
        if (MatchesPattern(name, pattern)) return true;
    return false;
}

} // namespace

FolderMotion FindFolderMotion(const QString& dir, const std::vector<FolderEntry>& entries,
                              const QStringList& pictures) {
    FolderMotion motion;
    const QDir folder(dir);
    // Live Photos' clips are QuickTime files; those without an identifier are clips of their own.
    QHash<QString, QStringList> clipsById;
    for (const FolderEntry& e : entries)
        if (e.decodable && IsPictureCandidate(e, "*.mov"))
            if (const QString id = ReadMovieContentIdentifier(folder.filePath(e.name)); !id.isEmpty())
                clipsById[id] << e.name;
    for (const QString& picture : pictures) {
        if (!CanMove(picture)) continue;
        const QString path = folder.filePath(picture);
        if (!clipsById.isEmpty()) {
            const QString id = ReadStillContentIdentifier(path);
            if (QStringList* clips = id.isEmpty() ? nullptr : &clipsById[id]; clips && !clips->isEmpty()) {
                motion.pictures[picture].liveClip = clips->takeFirst();
                motion.liveClips << motion.pictures[picture].liveClip;
                continue;
            }
        }
        if (std::optional<ByteRange> clip = ReadMotionPhotoClip(path))
            motion.pictures[picture].embedded = clip;
    }
    // In the listing's order, whatever order the stills took them in.
    const QSet<QString> live(motion.liveClips.cbegin(), motion.liveClips.cend());
    motion.liveClips.clear();
    for (const FolderEntry& e : entries)
        if (live.contains(e.name)) motion.liveClips << e.name;
    return motion;
}

QStringList ClipsOfTheirOwn(const QStringList& clips, const FolderMotion& motion) {
    const QSet<QString> live(motion.liveClips.cbegin(), motion.liveClips.cend());
    QStringList own;
    for (const QString& c : clips)
        if (!live.contains(c)) own << c;
    return own;
}

} // namespace pictora
