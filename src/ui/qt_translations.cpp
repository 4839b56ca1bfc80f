/*
 * Installs or removes a single Qt translator so that Qt's own texts follow the interface language.
 */
#include "qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>

namespace pictora::ui {

QtTranslations::~QtTranslations() {
    if (installed_) QCoreApplication::removeTranslator(&russian_);
}

bool QtTranslations::follow(int lang) {
    if (lang != 0) {
        if (installed_) QCoreApplication::removeTranslator(&russian_);
        installed_ = false;
        return true;
    }
    if (installed_) return true;
    // A loaded catalogue is kept and reused after switching away and back. A failed load leaves it
    // empty, so the next call tries again.
    if (russian_.isEmpty() &&
        !russian_.load(QStringLiteral("qtbase_ru"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    installed_ = QCoreApplication::installTranslator(&russian_);
    return installed_;
}

} // namespace pictora::ui
