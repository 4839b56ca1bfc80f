// The interface texts: 113 numbered messages, each in Russian and English.
#pragma once

#include <QString>

namespace pictora {

inline constexpr int MessageCount = 113;

// Entry e of the flat table of 226 texts; message m in language lang is entry 2 * m + lang.
const QString& Texts(int entry);

// Message m in language lang (0 Russian, 1 English).
const QString& Msg(int m, int lang);

// The maker's web site address (a build setting), an absolute address ending in "/".
QString MakerSiteAddress();

} // namespace pictora
