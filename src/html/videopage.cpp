/*
 * Turns what the album knows of a clip into page text, starting from one lookup of the clip's
 * facts by item number. Without facts the mark and the player come out empty and the alt text
 * stays the one given. The player also looks at the disk: a copy or poster is linked only if its
 * file already exists, so those files must be written before the page text is built.
 */
#include "html/videopage.h"

#include "html/pagetext.h"
#include "imaging/thumbnail.h"
#include "imaging/videoreader.h"
#include "model/names.h"

#include "model/texts.h"
#include <QFileInfo>

#include <cmath>

namespace pictora {

bool IsClipItem(const Album& a, int k) {
    // ImageKinds is read at k itself, so its slot 0 belongs to no item, whereas ImageNames is read
    // at k - 1.
    return k >= 1 && k < static_cast<int>(a.ImageKinds.size()) &&
           IsVideoKind(a.ImageKinds[static_cast<std::size_t>(k)]);
}

QString ClipLength(double seconds) {
    // Rounded before it is split, so 59.6 gives "1:00" and not "0:60"; negative and non-finite
    // lengths count as 0.
    const auto total =
        static_cast<long long>(std::llround(std::max(0.0, std::isfinite(seconds) ? seconds : 0.0)));
    const long long h = total / 3600, m = total / 60 % 60, s = total % 60;
    const auto two = [](long long v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    return h > 0 ? QString::number(h) + QLatin1Char(':') + two(m) + QLatin1Char(':') + two(s)
                 : QString::number(m) + QLatin1Char(':') + two(s);
}

namespace {

const ClipFacts* FactsOf(const Album& a, int k) {
    // Kinds and names are separate lists, so k is checked against both before either is indexed.
    if (!IsClipItem(a, k) || k > static_cast<int>(a.ImageNames.size())) return nullptr;
    const auto it = a.Clips.find(a.ImageNames[static_cast<std::size_t>(k - 1)]);
    return it == a.Clips.end() ? nullptr : &it->second;
}

} // namespace

QString ClipMark(const Album& a, int k) {
    const ClipFacts* facts = FactsOf(a, k);
    if (!facts) return {};
    // U+25B6, the play sign every player shows; a page in Windows-1251 writes it as a reference.
    return QString(QChar(0x25B6)) + QChar(0xA0) + ClipLength(facts->seconds);
}

int ClipCopyLongSideOf(const Album& a) {
    return a.Options.WebSize > 0 ? a.Options.WebSize : ClipCopyLongSide;
}

QString VideoElement(const Album& a, int k) {
    const ClipFacts* facts = FactsOf(a, k);
    if (!facts) return {};
    const QString& name = a.ImageNames[static_cast<std::size_t>(k - 1)];
    const ClipPlayback playback = PlaybackOf(name, *facts);
    const int longSide = ClipCopyLongSideOf(a);
    QString source = AddressOfName(name);
    // Left empty for a WebCopy clip: its own facts do not describe the copy, whose type is set
    // below once the file is found.
    QString type = playback == ClipPlayback::WebCopy ? QString() : Mp4TypeOf(*facts);
    QSize size = ClipCopySize(facts->shownWidth(), facts->shownHeight(), longSide);
    const bool ours = WebCopyFolderIsOurs(a);
    if (playback != ClipPlayback::AsIs && ours) {
        const QString copy = WebCopyFilePath(a, ClipCopyName(a, name));
        if (QFileInfo(copy).isFile() && !QFileInfo(copy).isSymLink()) {
            source =
                AddressOfName(QString::fromLatin1(WebCopyFolder) + QLatin1Char('/') + ClipCopyName(a, name));
            // What the copy holds is read from its header: the encoder chose its level.
            if (playback == ClipPlayback::WebCopy) {
                const VideoProbe made = ProbeVideo(copy);
                // A copy that cannot be probed gets a type without codecs and keeps the computed
                // size.
                type = made.facts ? Mp4TypeOf(*made.facts) : QStringLiteral("video/mp4");
                if (made.facts) size = QSize(made.facts->shownWidth(), made.facts->shownHeight());
            }
        } else {
            type.clear(); // the clip itself, which some browsers may still play
        }
    }
    // The thumbnail fallback depends on CurPage, which must be the index page this clip's page
    // belongs to.
    const QString poster =
        HasClipPoster(a, name) ? WebCopyReference(a, name) : ThumbReference(a, a.CurPage, k);
    // Both arg calls bind to the last literal alone, so percent escapes in the poster's address
    // are not taken for placeholders.
    QString element = QStringLiteral("<video controls playsinline preload=\"metadata\" poster=\"") +
                      AddressOfName(poster) +
                      QStringLiteral("\" width=\"%1\" height=\"%2\">").arg(size.width()).arg(size.height());
    element += QStringLiteral("<source src=\"") + source + QLatin1Char('"');
    // The codecs are quoted inside the type, so the attribute takes single quotes.
    if (!type.isEmpty()) element += QStringLiteral(" type='") + type + QLatin1Char('\'');
    element += QStringLiteral("></video>");
    return element;
}

bool HasClipPoster(const Album& a, const QString& name) {
    if (!WebCopyFolderIsOurs(a)) return false;
    const QFileInfo copy(WebCopyPath(a, name));
    return copy.isFile() && !copy.isSymLink();
}

QString ClipAltText(const Album& a, int k, const QString& base) {
    const ClipFacts* facts = FactsOf(a, k);
    if (!facts) return base;
    const QString what =
        base.isEmpty() ? EscapedForAttribute(a.ImageNames[static_cast<std::size_t>(k - 1)]) : base;
    // Both values go in with one arg call, so a "%2" within a file name is not replaced by the
    // length.
    return Msg(VideoAltText, a.Lang).arg(what, ClipLength(facts->seconds));
}

} // namespace pictora
