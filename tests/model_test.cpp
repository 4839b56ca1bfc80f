#include "model/album.h"
#include "model/names.h"

#include <gtest/gtest.h>

using namespace pictora;

TEST(Album, StartsEmptyExceptFileVersion) {
    Album a;
    EXPECT_EQ(a.FileVersion, 4);
    EXPECT_TRUE(a.Pages.empty());
    EXPECT_EQ(a.PageCount, 0);
    EXPECT_EQ(a.ImageNames.size(), 2000u);
    EXPECT_EQ(a.Comments.size(), 2000u);
    EXPECT_EQ(a.ImageKinds.size(), 2001u);
    EXPECT_EQ(a.PageFiles.size(), 501u);
    EXPECT_FALSE(a.Modified || a.Generated || a.HasFileName || a.TemplateLoaded || a.Cancelled);
    EXPECT_EQ(a.Window.Caption, QStringLiteral("Pictora v.3.2.  "));
}

TEST(Album, GrowingPagesKeepsRecordsAndAddsEmptyOnes) {
    Album a;
    a.ResizePages(1);
    a.Pages[1].HeadText = QStringLiteral("first");
    a.Pages[1].Cells(3, 4) = 7;
    a.ResizePages(3);
    ASSERT_EQ(a.Pages.size(), 4u);
    EXPECT_EQ(a.Pages[1].HeadText, QStringLiteral("first"));
    EXPECT_EQ(a.Pages[1].Cells(3, 4), 7);
    EXPECT_EQ(a.Pages[3], TPg{});
    for (int r = 1; r <= CellStorage; ++r)
        for (int c = 1; c <= CellStorage; ++c)
            ASSERT_EQ(a.Pages[2].Cells(r, c), 0);
}

TEST(Album, CellMatrixCornersAreDistinct) {
    CellMatrix m;
    m(1, 1) = 1;
    m(1, 101) = 2;
    m(101, 1) = 3;
    m(101, 101) = 4;
    EXPECT_EQ(m(1, 1), 1);
    EXPECT_EQ(m(1, 101), 2);
    EXPECT_EQ(m(101, 1), 3);
    EXPECT_EQ(m(101, 101), 4);
}

// Each copy operation moves exactly its own fields; the others stay as they were.
TEST(Album, CopyOperationsMoveOnlyTheirFields) {
    Album a;
    a.ResizePages(2);
    a.CurPage = 2;
    a.CurHeadFontSize = 32;
    a.CurHeadFontName = QStringLiteral("MS Sans Serif");
    a.CurHeadFontColor = 0x800000;
    a.CurHeadText = QStringLiteral("Header");
    a.CurIndexFontSize = 13;
    a.CurIndexFontName = QStringLiteral("Arial");
    a.CurIndexFontColor = 0x80;
    a.CurIndexBackImageSet = true;
    a.CurIndexBackImage = QStringLiteral("bg.jpg");
    a.CurIndexBackColorSet = true;
    a.CurIndexBackColor = 0x123456;
    a.CurBorderColor = 0xFFFF00;
    a.CurBorderSize = 4;
    a.CurTableBorder = true;
    a.CurImageFontSize = 23;
    a.CurImageFontName = QStringLiteral("Verdana");
    a.CurImageFontColor = 0x10;
    a.CurImageBackImageSet = true;
    a.CurImageBackImage = QStringLiteral("pbg.gif");
    a.CurImageBackColorSet = true;
    a.CurImageBackColor = 0x654321;
    a.CurSeparateWindow = true;
    a.CurScriptPages = true;

    a.Header();
    EXPECT_EQ(a.Pages[2].HeadText, QStringLiteral("Header"));
    EXPECT_EQ(a.Pages[2].HeadFontSize, 32);
    EXPECT_EQ(a.Pages[2].IndexFontSize, 0);
    EXPECT_EQ(a.Pages[2].ImageFontSize, 0);

    a.Header1();
    EXPECT_EQ(a.Pages[2].IndexFontName, QStringLiteral("Arial"));
    EXPECT_EQ(a.Pages[2].IndexBackImage, QStringLiteral("bg.jpg"));
    EXPECT_EQ(a.Pages[2].BorderColor, 0xFFFF00);
    EXPECT_EQ(a.Pages[2].BorderSize, 4);
    EXPECT_TRUE(a.Pages[2].TableBorder);
    EXPECT_FALSE(a.Pages[2].SeparateWindow);

    a.Pictures();
    EXPECT_EQ(a.Pages[2].ImageFontName, QStringLiteral("Verdana"));
    EXPECT_EQ(a.Pages[2].ImageBackColor, 0x654321);
    EXPECT_TRUE(a.Pages[2].SeparateWindow);
    EXPECT_TRUE(a.Pages[2].ScriptPages);
    EXPECT_EQ(a.Pages[1], TPg{});

    // Loading the page back gives the same 23 current settings.
    Album b;
    b.LoadCurrentSettings(a.Pages[2]);
    EXPECT_EQ(b.CurHeadText, a.CurHeadText);
    EXPECT_EQ(b.CurIndexBackColor, a.CurIndexBackColor);
    EXPECT_EQ(b.CurImageBackImage, a.CurImageBackImage);
    EXPECT_EQ(b.CurBorderSize, a.CurBorderSize);
    EXPECT_EQ(b.CurScriptPages, a.CurScriptPages);
    EXPECT_EQ(b.CurTableBorder, a.CurTableBorder);
}

TEST(Album, AllEnabledLeavesMoveAndDeleteAloneWithOnePage) {
    Album a;
    a.PageCount = 1;
    a.AllEnabled();
    EXPECT_TRUE(a.Window.enabled(Command::Save));
    EXPECT_TRUE(a.Window.enabled(Command::AddPage));
    EXPECT_FALSE(a.Window.enabled(Command::MovePages));
    EXPECT_FALSE(a.Window.enabled(Command::DeleteLastPage));
    EXPECT_FALSE(a.Window.enabled(Command::View));
    a.PageCount = 2;
    a.AllEnabled();
    EXPECT_TRUE(a.Window.enabled(Command::MovePages));
    a.PageCount = 1;
    a.AllEnabled(); // never disables
    EXPECT_TRUE(a.Window.enabled(Command::DeleteLastPage));
}

TEST(Album, AllDisabledResetsCommandsAndFlags) {
    Album a;
    a.PageCount = 3;
    a.AllEnabled();
    a.Window.setEnabled(Command::View, true);
    a.HasFileName = a.TemplateLoaded = a.Modified = a.Generated = a.AddingPage = true;
    a.HeadForAll = a.IndexLookForAll = a.ImageLookForAll = a.PageSelectForm = true;
    a.AutoFill = a.InsertBottom = true;
    a.SetCaptionForFile(QStringLiteral("/x/y/album.alb"));
    a.AllDisabled();
    for (bool on : a.Window.Enabled)
        EXPECT_FALSE(on);
    EXPECT_FALSE(a.HasFileName || a.TemplateLoaded || a.Modified || a.Generated || a.AddingPage);
    EXPECT_FALSE(a.HeadForAll || a.IndexLookForAll || a.ImageLookForAll || a.PageSelectForm);
    EXPECT_TRUE(a.AutoFill); // album-wide options outside the list keep their values
    EXPECT_TRUE(a.InsertBottom);
    EXPECT_EQ(a.Window.Caption, QStringLiteral("Pictora v.3.2.  "));
}

TEST(ChangeExt, ReplacesAfterTheLastFullStop) {
    const struct {
        const char* in;
        const char* ext;
        const char* out;
    } cases[] = {
        {"3_2_beach.jpeg", "htm", "3_2_beach.htm"}, {"a.b.c", "x", "a.b.x"}, {"readme", "htm", "readme.htm"},
        {"dir.v2/file", "jpg", "dir.jpg"}, // the scan runs over the whole text
        {"trailing.", "jpg", "trailing.jpg"},       {"", "htm", ".htm"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChangeExt(QString::fromUtf8(c.in), QString::fromUtf8(c.ext)), QString::fromUtf8(c.out))
            << c.in;
}

TEST(ChangeColor, SwapsLowestAndThirdByteAndClearsTheTop) {
    EXPECT_EQ(ChangeColor(0x563412), 0x123456);
    EXPECT_EQ(ChangeColor(0x123456), 0x563412);
    EXPECT_EQ(ChangeColor(static_cast<int32_t>(0xFF0000FFu)), 0xFF0000);
    EXPECT_EQ(ChangeColor(0x0000FF), 0xFF0000);
    EXPECT_EQ(ChangeColor(ChangeColor(0x00ABCDEF)), 0x00ABCDEF);
}

TEST(Names, ThumbnailAndPicturePageNames) {
    Album a;
    a.ThumbDir = QStringLiteral("/pics/small");
    a.SmallFolder = true;
    a.ImageNames[0] = QStringLiteral("sunset.bmp");
    a.ImageKinds[1] = 3;
    a.ImageNames[1] = QStringLiteral("a.b.gif");
    a.ImageKinds[2] = 5;
    a.ImageNames[2] = QStringLiteral("beach.jpeg");
    a.ImageKinds[3] = 2;
    EXPECT_EQ(ThumbFileName(a, 2, 1), QStringLiteral("/pics/small/s_2_3_sunset.jpg"));
    EXPECT_EQ(ThumbFileName(a, 1, 2), QStringLiteral("/pics/small/s_1_5_a.b.jpg"));
    EXPECT_EQ(ThumbReference(a, 1, 2), QStringLiteral("small/s_1_5_a.b.jpg"));
    EXPECT_EQ(ImagePageFile(a, 3, 3), QStringLiteral("3_2_beach.htm"));
    a.SmallFolder = false;
    EXPECT_EQ(ThumbReference(a, 2, 1), QStringLiteral("s_2_3_sunset.jpg"));
}
