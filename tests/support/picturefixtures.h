// Picture files made by the tests: JPEG in every variant libjpeg writes, hand-built GIF and ICO files,
// and a Dialogs port that records what the engine shows.
#pragma once

#include "model/dialogs.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace pictora::test {

enum class JpegColour { Rgb, Gray, Cmyk, Ycck };

struct JpegOptions {
    JpegColour colour = JpegColour::Rgb;
    bool progressive = false;
    bool arithmetic = false;
    bool adobeMarker = true; // for CMYK and YCCK: the inks are stored inverted, as Adobe writes them
    int quality = 95;
    int orientation = 0; // an EXIF APP1 with this orientation when 1..8
};

// Encodes image with libjpeg itself. For CMYK and YCCK every pixel's colour is turned into inks
// (C = 255 - R ..., K = 0) and stored inverted or not as adobeMarker says.
QByteArray WriteJpeg(const QImage& image, const JpegOptions& options = {});

// An APP1 segment body: "Exif\0\0" and a big-endian TIFF block holding only the orientation.
QByteArray ExifOrientationSegment(int orientation);

// A GIF with one frame per image (palette of at most 255 colours, index 255 transparent for pixels with
// alpha 0). screenWidth/Height 0: the size of the first frame.
QByteArray WriteGif(const std::vector<QImage>& frames, int screenWidth = 0, int screenHeight = 0);

// An icon file holding the images in order (each encoded by Qt's icon writer).
QByteArray WriteIco(const std::vector<QImage>& images);

// A 24-bit BMP header that claims width x height and holds no pixels.
QByteArray BmpHeaderOnly(int width, int height);

// How many pixels of brightness share one of colour in a JPEG: 1 for 4:4:4, 4 for 4:2:0; 0 when it
// cannot be read.
int ChromaShare(const QByteArray& jpeg);

// The JPEG with the size in its frame header replaced (the data stays that of the small picture).
QByteArray WithClaimedSize(QByteArray jpeg, int width, int height);

// Writes a w x h JPEG straight to path, row by row, without ever holding the picture: a colour ramp,
// for pictures too large to build in memory.
void WriteLargeJpeg(const QString& path, int w, int h, bool progressive = false);

// What a function run in a child process did: its exit code (-1 when it did not exit normally) and
// the peak of its resident memory, which is what a memory bound limits.
struct ChildOutcome {
    int exitCode = -1;
    long peakKiB = 0;
};
ChildOutcome RunInChild(const std::function<int()>& body);

// A picture of four quadrants: top left, top right, bottom left, bottom right (in a format with alpha,
// such as Format_RGBA8888, they may be transparent).
QImage Quadrants(int width, int height, QColor tl, QColor tr, QColor bl, QColor br,
                 QImage::Format format = QImage::Format_RGB888);

// A picture with every pixel of one colour.
QImage Filled(int width, int height, QColor colour);

void WriteBytes(const QString& path, const QByteArray& bytes);
QByteArray ReadBytes(const QString& path);

// True when each channel differs by at most tolerance.
bool Near(QColor a, QColor b, int tolerance);

// Records every error and progress report of a thumbnail pass; answers questions with Yes.
class PassDialogs : public Dialogs {
public:
    bool askYesNo(int, const QString&) override { return true; }
    Answer askYesNoCancel(int, const QString&) override { return Answer::Yes; }
    void showError(const QString& text) override { errors << text; }
    std::optional<QString> chooseSaveFile(FileKind) override { return std::nullopt; }
    std::optional<QString> chooseOpenFile(FileKind) override { return std::nullopt; }
    std::optional<FontChoice> chooseFont(const FontChoice&) override { return std::nullopt; }
    std::optional<int32_t> chooseColor() override { return std::nullopt; }
    void progress(int position, int maximum) override {
        positions.push_back(position);
        maxima.push_back(maximum);
    }

    QStringList errors;
    std::vector<int> positions;
    std::vector<int> maxima;
};

} // namespace pictora::test
