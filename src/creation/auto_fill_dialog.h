// TAddAuto: fill the pages with the pictures in order, and take file names as comments.
#pragma once

#include "appearance/check_box.h"
#include "model/album.h"

namespace pictora {

class AutoFillDialog {
public:
    explicit AutoFillDialog(Album& album);

    QString caption() const;
    QString autoFillCaption() const;
    QString namesCaption() const;

    CheckBoxState checkBox1; // AutoFill
    CheckBoxState checkBox2; // NamesAsComments

    void Ok();
    void Cancel();

private:
    Album& a_;
};

} // namespace pictora
