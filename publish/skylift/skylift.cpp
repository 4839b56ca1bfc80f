// libSkylift's entry point: the desktop program calls U1 with its interface language and the album
// folder, and the library returns when its dialog has closed.
#include "skylift_dialog.h"

#include <QApplication>

#include <memory>

// lang: the interface language byte (0 Russian, 1 English); folder: the album folder as a
// zero-terminated UTF-8 path without a trailing separator. Returns when the upload dialog closes.
extern "C" __attribute__((visibility("default"))) void U1(const unsigned char* lang, const char* folder) {
    // A host without a Qt application of its own gets one for the dialog's lifetime.
    static int argc = 1;
    static char name[] = "skylift";
    static char* argv[] = {name, nullptr};
    std::unique_ptr<QApplication> own;
    if (!QApplication::instance()) own = std::make_unique<QApplication>(argc, argv);
    skylift::SkyliftDialog dialog(QString::fromUtf8(folder ? folder : ""), lang && *lang == 0 ? 0 : 1);
    dialog.exec();
}
