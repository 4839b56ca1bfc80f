// TAddAuto: fill the pages with the pictures in order, and take file names or the photos' own captions
// as comments.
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
    QString cameraCaption() const;
    QString cancelCaption() const;

    CheckBoxState checkBox1; // AutoFill
    CheckBoxState checkBox2; // NamesAsComments
    CheckBoxState checkBox3; // Options.CameraCaptions

    void Ok();
    void Cancel();

private:
    Album& a_;
};

} // namespace pictora
