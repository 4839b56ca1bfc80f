#include "shell/language.h"

#include <QLocale>

namespace pictora {

QStringList InstalledLanguageNames() {
    // The desktop's list of preferred interface languages stands in for the installed ones.
    QStringList names;
    for (const QString& tag : QLocale::system().uiLanguages()) {
        const QLocale locale(tag);
        if (locale.language() == QLocale::C) continue;
        QString name = locale.nativeLanguageName();
        if (!name.isEmpty()) name[0] = name[0].toUpper();
        if (!names.contains(name)) names.append(name);
    }
    return names;
}

uint8_t ChooseLanguage(const QStringList& installedLanguageNames) {
    return installedLanguageNames.contains(QString::fromUtf8("Русский")) ? 0 : 1;
}

} // namespace pictora
