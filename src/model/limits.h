// The album model's fixed limits.
#pragma once

namespace pictora {

inline constexpr int MaxImages = 2000;    // picture lists hold 2000 entries (and a folder 2000 entries)
inline constexpr int MaxPages = 500;      // index pages
inline constexpr int MaxTableCells = 100; // columns and rows a table may use
inline constexpr int CellStorage = 101;   // cells are stored 101 x 101, 1-based
inline constexpr int MinTableWidth = 1;
inline constexpr int MaxTableWidth = 10000;
inline constexpr int MaxTableHeight = 20000; // CellHeight * Rows
inline constexpr int CurrentFileVersion = 4; // configuration file version written
inline constexpr int TemplateVersion = 1;

} // namespace pictora
