// A dark palette like a desktop's dark theme, for looking at the windows under one (the screenshot
// programs) and for checking that they take their colours from the palette (the window tests).
#pragma once

#include <QColor>
#include <QPalette>

namespace pictora::ui {

// Builds a complete dark colour set from four base colours and returns it by value, leaving it to
// the caller to apply. Active and inactive windows get identical colours, so a window looks the
// same when it loses focus. The disabled group is filled afterwards, partly from the active one,
// so the order of the loops matters.
inline QPalette DarkPalette() {
    QPalette p;
    const QColor window(45, 45, 48), text(230, 230, 230), base(30, 30, 32), button(60, 60, 64);
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::Window, window);
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Base, base);
        p.setColor(group, QPalette::AlternateBase, window);
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::PlaceholderText, QColor(150, 150, 150));
        p.setColor(group, QPalette::Button, button);
        p.setColor(group, QPalette::ButtonText, text);
        p.setColor(group, QPalette::BrightText, Qt::white);
        // lighter scales brightness by a percentage: 150 turns the button's (60, 60, 64) into
        // about (90, 90, 96), and 125 gives about (75, 75, 80).
        p.setColor(group, QPalette::Light, button.lighter(150));
        p.setColor(group, QPalette::Midlight, button.lighter(125));
        p.setColor(group, QPalette::Mid, QColor(90, 90, 96));
        p.setColor(group, QPalette::Dark, QColor(25, 25, 27));
        p.setColor(group, QPalette::Shadow, Qt::black);
        p.setColor(group, QPalette::Highlight, QColor(42, 130, 218));
        p.setColor(group, QPalette::HighlightedText, Qt::white);
        p.setColor(group, QPalette::Link, QColor(110, 170, 255));
        p.setColor(group, QPalette::LinkVisited, QColor(180, 140, 255));
        p.setColor(group, QPalette::ToolTipBase, window);
        p.setColor(group, QPalette::ToolTipText, text);
    }
    // The loop above leaves out the disabled group, so its text is greyed here.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(125, 125, 125));
    // Disabled surfaces are copied from the active group, which must be set by now. Roles named in
    // neither loop, such as Highlight, keep the default palette's disabled colours.
    for (const auto role : {QPalette::Window, QPalette::Base, QPalette::Button})
        p.setColor(QPalette::Disabled, role, p.color(QPalette::Active, role));
    return p;
}

} // namespace pictora::ui
