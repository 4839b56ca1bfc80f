// The state of a check box as a dialog's logic sets it and its window shows it.
#pragma once

namespace pictora {

struct CheckBoxState {
    bool visible = true;
    bool enabled = true;
    bool checked = false;
};

} // namespace pictora
