// pictora: the desktop program. The main window chooses the language and runs every command; Qt's
// own texts follow the language it shows.
#include "model/album.h"
#include "ui/generation_windows.h"
#include "ui/main_window.h"
#include "ui/qt_translations.h"
#include "ui/ui_dialogs.h"

#include <QApplication>
#include <QFileInfo>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("pictora"));
    QApplication::setApplicationDisplayName(QString::fromLatin1(pictora::ApplicationTitle));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.Pictora"));

    pictora::Album album;
    pictora::ui::UiDialogs dialogs(album, nullptr);
    pictora::ui::TForm1 window(album, dialogs);
    dialogs.setParentWindow(&window);
    // The upload library built or installed with this program comes first (beside the program in a
    // build folder, in the program's private library folder when installed); otherwise the system's
    // library search finds it.
    for (const QString& candidate :
         {QStringLiteral("/libSkylift.so"), QStringLiteral("/" PICTORA_SKYLIFT_DIR "/libSkylift.so")}) {
        const QString path = QCoreApplication::applicationDirPath() + candidate;
        if (QFileInfo::exists(path)) {
            window.setUploadLibrary(QFileInfo(path).canonicalFilePath());
            break;
        }
    }
    // The wait window and the layout editor of every generation run.
    pictora::ui::UiGenerationWindows generation(album, dialogs, &window);
    dialogs.setGenerationWindows(&generation);

    pictora::ui::QtTranslations translations;
    translations.follow(album.Lang);
    QObject::connect(&window, &pictora::ui::TForm1::languageChanged, &window,
                     [&translations](int lang) { translations.follow(lang); });

    window.show();
    return QApplication::exec();
}
