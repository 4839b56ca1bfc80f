// Qt's own texts (standard buttons, file and colour dialogs) in the interface language: Qt's Russian
// translations while Russian is active, Qt's built-in English otherwise.
#pragma once

#include <QTranslator>

namespace pictora::ui {

class QtTranslations {
public:
    ~QtTranslations();

    // Follows the interface language (0 Russian, 1 English). Returns false when Russian is asked for
    // and Qt's Russian translations are not installed; Qt then speaks English.
    bool follow(int lang);

private:
    QTranslator russian_;
    bool installed_ = false;
};

} // namespace pictora::ui
