// What the album knows of a video clip: read from its header and its poster frame once, kept beside the
// thumbnails so a later run reads no clip that did not change, and used by the pages that show it.
#pragma once

#include <QByteArray>
#include <QDataStream>
#include <QString>

namespace pictora {

struct ClipFacts {
    double seconds = 0;        // its length
    int width = 0, height = 0; // the coded frame, before rotation and pixel aspect
    int displayWidth = 0;      // the frame as shown: pixel aspect applied, before rotation
    int rotation = 0;          // clockwise degrees it is turned when shown: 0, 90, 180 or 270
    QString container;         // the demuxer's name ("mov,mp4,m4a,3gp,3g2,mj2", "matroska,webm"...)
    QString videoCodec;        // libavcodec's name of the codec ("h264", "hevc", "vp9")
    int profile = -1;          // the codec's profile and level as the stream states them
    int level = -1;
    QByteArray avcConfig; // H.264's decoder configuration record, when the container holds one
    QString pixelFormat;  // "yuv420p", "yuv420p10le"; empty when not known
    int bitDepth = 8;
    bool hdr = false; // PQ or HLG transfer
    QString transfer; // the transfer's name ("bt709", "smpte2084", "arib-std-b67")
    bool interlaced = false;
    double frameRate = 0; // frames a second; 0 when not known
    QString audioCodec;   // the first audio stream's codec; empty when there is none
    int audioProfile = -1;
    bool operator==(const ClipFacts&) const = default;

    // The size the clip is shown at, rotation applied.
    int shownWidth() const { return rotation % 180 ? height : displayWidth; }
    int shownHeight() const { return rotation % 180 ? displayWidth : height; }
};

inline QDataStream& operator<<(QDataStream& out, const ClipFacts& f) {
    return out << f.seconds << qint32(f.width) << qint32(f.height) << qint32(f.displayWidth)
               << qint32(f.rotation) << f.container << f.videoCodec << qint32(f.profile) << qint32(f.level)
               << f.avcConfig << f.pixelFormat << qint32(f.bitDepth) << f.hdr << f.transfer << f.interlaced
               << f.frameRate << f.audioCodec << qint32(f.audioProfile);
}

inline QDataStream& operator>>(QDataStream& in, ClipFacts& f) {
    qint32 w = 0, h = 0, dw = 0, rot = 0, profile = 0, level = 0, depth = 0, audioProfile = 0;
    in >> f.seconds >> w >> h >> dw >> rot >> f.container >> f.videoCodec >> profile >> level >>
        f.avcConfig >> f.pixelFormat >> depth >> f.hdr >> f.transfer >> f.interlaced >> f.frameRate >>
        f.audioCodec >> audioProfile;
    f.width = w;
    f.height = h;
    f.displayWidth = dw;
    f.rotation = rot;
    f.profile = profile;
    f.level = level;
    f.bitDepth = depth;
    f.audioProfile = audioProfile;
    return in;
}

} // namespace pictora
