// A check box of the toolkit showing a dialog logic's CheckBoxState.
#pragma once

#include "appearance/check_box.h"

#include <QCheckBox>

namespace pictora::ui {

inline void ShowCheckBox(QCheckBox* box, const CheckBoxState& state) {
    box->setVisible(state.visible);
    box->setEnabled(state.enabled);
    box->setChecked(state.checked);
}

} // namespace pictora::ui
