/*
 * Checks two things the rest of the program builds on: the bilingual table of messages and the
 * codec between Unicode text and single-byte text. A message is reached as Msg(m, language), with
 * 0 for Russian and 1 for English, or through Texts() by one flat index; the first test ties the
 * two together and the later ones use either. The codec tests go both ways, since decoding must
 * undo encoding without touching references that a user typed.
 */
#include "model/textcodec.h"
#include "model/texts.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace pictora;

namespace {
QString U(const char* s) {
    return QString::fromUtf8(s);
}
} // namespace

TEST(Texts, EntryIsTwoTimesMessagePlusLanguage) {
    for (int m = 0; m < MessageCount; ++m) {
        // Compares addresses, so both accessors must hand out the same stored string, not equal
        // copies.
        EXPECT_EQ(&Texts(2 * m), &Msg(m, 0));
        EXPECT_EQ(&Texts(2 * m + 1), &Msg(m, 1));
    }
    EXPECT_EQ(Texts(0), U("Язык"));
    EXPECT_EQ(Texts(1), U("Language"));
    // Entry 225 is 2 * 112 + 1, message 112 in English. The first 32 characters end just before
    // the part that holds the site address.
    EXPECT_EQ(Texts(225).left(32), U("Can't find Skylift.dll library. "));
}

// Texts whose blanks, quotes and spelling must survive exactly as the program shows or writes them.
TEST(Texts, ExactTexts) {
    const struct {
        int m;
        const char* ru;
        const char* en;
    } cases[] = {
        {3, "Создание альбома начните с нажатия на \"Старт\" !", "For create new album press \"Begin\" !"},
        {24, "Сохранить настройки альбома?", "Do yot want to save album options?"},
        {26, "English version", "Русская версия"},
        {38, "Не удаётся создать папку: ", "Can't create directory:"},
        {43, "Сколько  страниц  нужно  сделать?", "Enter an index pages number."},
        {48, "Страница ", "Page "},
        {66, "  Режим \"Добавить\".", "  Insert images."},
        {70, "  Режим \"Поменять\".", "  Replace images."},
        {74, "\">Предыдущая страница</a>", "\">Previous page</a>"},
        {75, "\"> Следующая страница</a>", "\"> Next page</a>"},
        {76, "", "vuvudaz.htm"},
        {96, "Настройка страниц с оригиналами ", "Image pages options for index page "},
        {105, "Неизвестная версия файла конфигурации !", "Invalid configuration file version !"},
        {106, "Ошибка открытия файла!", "File error!"},
        {111, "Ширина рамки:", "Border size:"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Msg(c.m, 0), U(c.ru)) << c.m;
        EXPECT_EQ(Msg(c.m, 1), U(c.en)) << c.m;
    }
}

TEST(Texts, NoLineBreaksAnywhere) {
    // A failure prints the flat index: entry 152 is message 152 / 2 = 76, in Russian because the
    // index is even.
    for (int e = 0; e < 2 * MessageCount; ++e) {
        EXPECT_FALSE(Texts(e).contains(QLatin1Char('\n'))) << e;
        EXPECT_FALSE(Texts(e).contains(QLatin1Char('\r'))) << e;
    }
    // Only message 76 in Russian is empty.
    for (int e = 0; e < 2 * MessageCount; ++e)
        EXPECT_EQ(Texts(e).isEmpty(), e == 2 * 76) << e;
}

// The program's own texts follow the messages, with both languages like them.
TEST(Texts, OwnTextsAreBilingual) {
    // FolderInUse has to stay the first of the own texts, or the loop below would start at the
    // wrong one.
    EXPECT_EQ(static_cast<int>(FolderInUse), MessageCount);
    for (int m = MessageCount; m < OwnTextEnd; ++m) {
        const QString ru = Msg(m, 0), en = Msg(m, 1);
        EXPECT_FALSE(en.isEmpty()) << m;
        // One Cyrillic letter is enough on the Russian side, while the English side may have none,
        // so a swapped or untranslated pair fails.
        EXPECT_TRUE(ru.contains(QRegularExpression(U("[а-яА-Я]")))) << m;
        EXPECT_FALSE(en.contains(QRegularExpression(U("[а-яА-Я]")))) << m;
        EXPECT_FALSE(ru.contains(QLatin1Char('\n')) || en.contains(QLatin1Char('\n'))) << m;
    }
    EXPECT_EQ(Msg(FolderInUse, 1), U("Another run of the program is working on this folder: "));
}

TEST(Texts, SettingsBuiltIntoCreditAndUploadMessage) {
    // The closing slash matters because the English texts append the page name directly to the
    // address.
    const QString site = MakerSiteAddress();
    EXPECT_TRUE(site.startsWith(QStringLiteral("https://")));
    EXPECT_TRUE(site.endsWith(QLatin1Char('/')));
    EXPECT_TRUE(Msg(27, 0).startsWith(U("Автор: ")));
    EXPECT_TRUE(Msg(27, 0).endsWith(site));
    EXPECT_TRUE(Msg(27, 1).startsWith(U("Author: ")));
    EXPECT_TRUE(Msg(27, 1).endsWith(site + U("vuvudaz.htm")));
    EXPECT_EQ(Msg(112, 0), U("Нет библиотеки Skylift.dll. Вы можете скачать ее с сайта: ") + site);
    EXPECT_EQ(Msg(112, 1),
              U("Can't find Skylift.dll library. Download it from ") + site + U("vuvudaz.htm ."));
    EXPECT_TRUE(Msg(32, 1).startsWith(U("MIT License")));
    EXPECT_TRUE(Msg(32, 0).startsWith(U("Лицензия MIT")));
}

TEST(TextCodec, CyrillicIsOneByteEach) {
    // Ё, ё and № lie apart from the run of the other letters, so a fixed offset from Unicode would
    // not pass.
    EXPECT_EQ(EncodeText(U("Ёж ё №")), QByteArray("\xA8\xE6 \xB8 \xB9"));
    EXPECT_EQ(EncodeText(U("Язык")), QByteArray("\xDF\xE7\xFB\xEA"));
    EXPECT_EQ(DecodeText(QByteArray("\xA8\xE6 \xB8 \xB9")), U("Ёж ё №"));
}

TEST(TextCodec, CharactersOutsideTheCodePageBecomeReferences) {
    // References carry the decimal code point: é is U+00E9, so 233. The emoji is two surrogates in
    // a QString, which must be joined into 128512 first.
    const struct {
        const char* text;
        const char* bytes;
    } cases[] = {
        {"café", "caf&#233;"},  {"中", "&#20013;"},
        {"😀", "&#128512;"},     // outside the Basic Multilingual Plane: one reference
        {"a&#65;b", "a&#65;b"}, // typed by the user; 'A' is in the code page, so it stays text
        {"&#", "&#"},           {"x&#233", "x&#233"}, // no semicolon: literal
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeText(U(c.text)), QByteArray(c.bytes)) << c.text;
        EXPECT_EQ(DecodeText(EncodeText(U(c.text))), U(c.text)) << c.text;
    }
}

TEST(TextCodec, DecodingLeavesReferencesToCodePageCharactersAlone) {
    // Only what the encoder itself would write is turned back: 233 becomes é, while 65 and 1025
    // stay as typed.
    EXPECT_EQ(DecodeText("&#65;&#1025;&#233;"), U("&#65;&#1025;é")); // A and Ё are in the code page
    EXPECT_EQ(DecodeText("&#0233;"), U("&#0233;"));                  // never written with leading zeros
    EXPECT_EQ(DecodeText("&#55296;"), U("&#55296;"));                // a lone surrogate is no character
    // Too large for 32 bits and beyond the last code point; it must stay text, not wrap round to
    // some character.
    EXPECT_EQ(DecodeText("&#99999999999;"), U("&#99999999999;"));
}

TEST(TextCodec, EveryByteSurvivesARoundTrip) {
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    // Fails if two bytes decode to one character, or if the zero byte at the start ends the text.
    EXPECT_EQ(EncodeText(DecodeText(all)), all);
}
