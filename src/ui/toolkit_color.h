// The dialogs' colour values (red in the lowest byte, the form FontChoice and chooseColor carry) as
// QColor and back.
#pragma once

#include <QColor>

#include <cstdint>

namespace pictora::ui {

inline QColor ToQColor(int32_t toolkit) {
    return QColor(toolkit & 0xFF, (toolkit >> 8) & 0xFF, (toolkit >> 16) & 0xFF);
}

inline int32_t FromQColor(const QColor& c) {
    return static_cast<int32_t>(c.red() | (c.green() << 8) | (c.blue() << 16));
}

} // namespace pictora::ui
