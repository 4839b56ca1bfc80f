// The interface texts: 113 numbered messages, each in Russian and English.
#pragma once

#include <QString>

namespace pictora {

inline constexpr int MessageCount = 113;

// Texts of the program's own, numbered on after the messages, in both languages.
enum OwnText {
    TextNameTooLong = 113, // a picture whose thumbnail or page name would be too long
    TextNameNotUtf8 = 114, // a picture whose file name is not valid UTF-8
};
inline constexpr int TextCount = 115;

// Entry e of the flat table of 2 * TextCount texts; message m in language lang is entry 2 * m + lang.
const QString& Texts(int entry);

// Message m in language lang (0 Russian, 1 English).
const QString& Msg(int m, int lang);

// The maker's web site address (a build setting), an absolute address ending in "/".
QString MakerSiteAddress();

} // namespace pictora
