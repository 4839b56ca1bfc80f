// Pictora's own icons, drawn with QPainter at whatever size and pixel ratio they are shown.
#pragma once

#include <QIcon>

namespace pictora::ui {

enum class IconKind {
    Application,
    Begin,
    New,
    Open,
    Save,
    TableSize,
    Replace,
    Insert,
    Delete,
    Header,
    IndexDesign,
    PictureDesign,
    Other,
    Upload,
    About,
    Exit,
    Language,
};

QIcon PictoraIcon(IconKind kind);

} // namespace pictora::ui
