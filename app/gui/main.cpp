// pictora: the desktop program. The main window chooses the language and runs every command; Qt's
// own texts follow the language it shows.
#include "model/album.h"
#include "ui/main_window.h"
#include "ui/qt_translations.h"
#include "ui/ui_dialogs.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("pictora"));
    QApplication::setApplicationDisplayName(QString::fromLatin1(pictora::ApplicationTitle));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.example.Pictora"));

    pictora::Album album;
    pictora::ui::UiDialogs dialogs(album, nullptr);
    pictora::ui::TForm1 window(album, dialogs);
    dialogs.setParentWindow(&window);

    pictora::ui::QtTranslations translations;
    translations.follow(album.Lang);
    QObject::connect(&window, &pictora::ui::TForm1::languageChanged, &window,
                     [&translations](int lang) { translations.follow(lang); });

    window.show();
    return QApplication::exec();
}
