// Every settings dialog of the album opened over one album: each logic object with its window, for the
// window tests that go through all of them.
#pragma once

#include "ui/album_options_dialog.h"
#include "ui/auto_fill_dialog.h"
#include "ui/folder_dialog.h"
#include "ui/header_dialog.h"
#include "ui/index_design_dialog.h"
#include "ui/insert_text_dialog.h"
#include "ui/move_pages_dialog.h"
#include "ui/page_count_dialog.h"
#include "ui/picture_design_dialog.h"
#include "ui/table_size_dialog.h"

namespace pictora::testing {

struct SettingsWindows {
    // The windows speak the album's language; d answers what their logic asks.
    SettingsWindows(Album& a, Dialogs& d)
        : folder(a, d), count(a, d), fill(a), table(a, d), header(a, d), index(a, d), border(a, d),
          picture(a, d), texts(a), move(a, d), options(a, d), w3(folder, nullptr), w6(count, nullptr),
          wa(fill, nullptr), w2(table, a.Lang, nullptr), w9(header, nullptr), w10(index, a, d, nullptr),
          wb(border, nullptr), w13(picture, a.Lang, nullptr), w11(texts, a.Lang, 2026, nullptr),
          w15(move, nullptr), wo(options, nullptr) {}

    FolderDialog folder;
    PageCountDialog count;
    AutoFillDialog fill;
    TableSizeDialog table;
    HeaderDialog header;
    IndexDesignDialog index;
    BorderDialog border;
    PictureDesignDialog picture;
    InsertTextDialog texts;
    MovePagesDialog move;
    AlbumOptionsDialog options;
    ui::TForm3 w3;
    ui::TForm6 w6;
    ui::TAddAuto wa;
    ui::TForm2 w2;
    ui::TForm9 w9;
    ui::TForm10 w10;
    ui::TBorderForm wb;
    ui::TForm13 w13;
    ui::TForm11 w11;
    ui::TForm15 w15;
    ui::TAlbumOptions wo;
};

} // namespace pictora::testing
