/*
 * Holds the interface texts in Russian and English and finds them by message number and language.
 * Two tables, each built on its first use, keep the texts in pairs, Russian before English, so a
 * text's position is twice its number within the table plus the language (0 or 1). Msg picks the
 * table: numbers below MessageCount are read through Texts from the first, and higher ones come
 * from the second, where counting starts again at zero. The author credit, the maker's address and
 * the texts that contain them are put together from the build settings while the first table is
 * built.
 */
#include "model/texts.h"

#include "buildsettings.h"

#include <array>

namespace pictora {
namespace {

// The one place here where the maker's address is read from the build settings. The credit,
// message 112 and the public MakerSiteAddress get it through this function, so a changed setting
// reaches them together. The two uses inside the table are fixed once the table is built, while a
// direct call converts the constant anew and returns a string of its own.
QString site() {
    // The constant is decoded as UTF-8, so an address with letters beyond ASCII has to be stored
    // in that encoding. The build:: qualifier matters: the same name without it is the function at
    // the end of this file, which itself calls site().
    return QString::fromUtf8(build::MakerSiteAddress);
}

// The author credit: name, e-mail address and the maker's address (in English the page vuvudaz.htm).
QString credit(const char16_t* prefix, bool english) {
    // Joins the parts as prefix, name, comma, e-mail, comma, address. The prefix brings its own
    // colon and blank and must end in a zero character, because fromUtf16 without a length reads
    // up to one. The English page name follows the address with no separator, so the address
    // setting has to end in a slash for the two to form a link. The parentheses round the
    // conditional are required: + binds tighter than ?:, and without them the whole sum would
    // become the condition.
    return QString::fromUtf16(prefix) + QString::fromUtf8(build::AuthorName) + QStringLiteral(", ") +
           QString::fromUtf8(build::AuthorEmail) + QStringLiteral(", ") + site() +
           (english ? QStringLiteral("vuvudaz.htm") : QString());
}

// English side of message 32, at position 2 * 32 + 1 = 65 of the first table. The compiler joins
// the adjacent literals into one string without adding anything between them, so the blank between
// two words has to stand inside one of the pieces, usually at its end. The text holds no line
// breaks; whatever displays it must wrap it. The pointer refers to a literal that lives as long as
// the program, and the table makes its own copy.
constexpr const char16_t* kLicenceEn =
    u"MIT License. Copyright (c) the Pictora developers. Permission is hereby granted, free of charge, to "
    u"any "
    u"person obtaining a copy of this software, to deal in the software without restriction, including the "
    u"rights to use, copy, modify, merge, publish, distribute, sublicense and sell copies of it, provided "
    u"that "
    u"this copyright notice and permission notice are included in all copies. THE SOFTWARE IS PROVIDED \"AS "
    u"IS\", WITHOUT WARRANTY OF ANY KIND; THE AUTHORS ARE NOT LIABLE FOR ANY CLAIM, DAMAGES OR OTHER "
    u"LIABILITY ARISING FROM IT OR ITS USE.";

// Russian side of message 32, at position 2 * 32 = 64, in front of the English text although it is
// declared after it. It states the same terms as the English one, so a change to either belongs in
// both. The Cyrillic letters are written directly in the source, which the compiler therefore has
// to read as UTF-8 to turn them into the right UTF-16 units.
constexpr const char16_t* kLicenceRu =
    u"Лицензия MIT. Copyright (c) разработчики Pictora. Любому лицу, получившему копию этой программы, "
    u"бесплатно разрешается использовать её без ограничений, в том числе копировать, изменять, объединять, "
    u"публиковать, распространять, сублицензировать и продавать копии, при условии, что это уведомление об "
    u"авторском праве и данное разрешение включены во все копии. ПРОГРАММА ПРЕДОСТАВЛЯЕТСЯ \"КАК ЕСТЬ\", БЕЗ "
    u"КАКИХ-ЛИБО ГАРАНТИЙ; АВТОРЫ НЕ НЕСУТ ОТВЕТСТВЕННОСТИ ЗА ЛЮБОЙ УЩЕРБ, СВЯЗАННЫЙ С НЕЙ ИЛИ ЕЁ "
    u"ИСПОЛЬЗОВАНИЕМ.";

// The texts of the messages below MessageCount, two slots for each message. Only the order of the
// initialisers decides which text a number gets; the numbers in the comments are labels that the
// compiler does not check. If the English text of message 10 were dropped, position 21 would hold
// the Russian text of message 11, and every later text would move up by one. The array would still
// compile, with an empty string in its last slot, whereas one text too many is a compile error.
const std::array<QString, 2 * MessageCount>& table() {
    // A static local is built when control first gets here, and the language makes other threads
    // wait until that is done. Its initialisers must not call Msg or Texts for a message of this
    // table, since entering the same initialisation again is undefined. Some entries are pieces to
    // be joined on: 48 and 60 end in a blank that separates the value added after them, and 74 and
    // 75 start with the end of an opened link tag and finish with its closing tag, so they fit
    // only straight after an unfinished link address. Message 26 is crosswise on purpose of its
    // content: each language's slot names the other language.
    static const std::array<QString, 2 * MessageCount> t = {
        /* 0 */ QString::fromUtf16(u"Язык"),
        QString::fromUtf16(u"Language"),
        /* 1 */ QString::fromUtf16(u"Английский"),
        QString::fromUtf16(u"English"),
        /* 2 */ QString::fromUtf16(u"Русский"),
        QString::fromUtf16(u"Russian"),
        /* 3 */ QString::fromUtf16(u"Создание альбома начните с нажатия на \"Старт\" !"),
        QString::fromUtf16(u"For create new album press \"Begin\" !"),
        /* 4 */ QString::fromUtf16(u"Файл"),
        QString::fromUtf16(u"File"),
        /* 5 */ QString::fromUtf16(u"Старт"),
        QString::fromUtf16(u"Begin"),
        /* 6 */ QString::fromUtf16(u"Выход"),
        QString::fromUtf16(u"Exit"),
        /* 7 */ QString::fromUtf16(u"Открыть"),
        QString::fromUtf16(u"Open"),
        /* 8 */ QString::fromUtf16(u"Сохранить"),
        QString::fromUtf16(u"Save"),
        /* 9 */ QString::fromUtf16(u"Настройка"),
        QString::fromUtf16(u"Options"),
        /* 10 */ QString::fromUtf16(u"Размер таблицы"),
        QString::fromUtf16(u"Table size"),
        /* 11 */ QString::fromUtf16(u"Переместить страницы"),
        QString::fromUtf16(u"Replace index pages"),
        /* 12 */ QString::fromUtf16(u"Добавить страницу"),
        QString::fromUtf16(u"Add index page"),
        /* 13 */ QString::fromUtf16(u"Удалить последнюю страницу"),
        QString::fromUtf16(u"Delete downlist index page"),
        /* 14 */ QString::fromUtf16(u"Сохранить как"),
        QString::fromUtf16(u"Save as"),
        /* 15 */ QString::fromUtf16(u"Новая конфигурация"),
        QString::fromUtf16(u"New configuration"),
        /* 16 */ QString::fromUtf16(u"Заголовки страниц альбома"),
        QString::fromUtf16(u"Index page headers"),
        /* 17 */ QString::fromUtf16(u"Оформление страниц альбома"),
        QString::fromUtf16(u"Index page options"),
        /* 18 */ QString::fromUtf16(u"Страницы с оригиналами"),
        QString::fromUtf16(u"Image page options"),
        /* 19 */ QString::fromUtf16(u"Сохранить шаблон"),
        QString::fromUtf16(u"Save template"),
        /* 20 */ QString::fromUtf16(u"Открыть шаблон"),
        QString::fromUtf16(u"Open template"),
        /* 21 */ QString::fromUtf16(u"Дополнительные настройки"),
        QString::fromUtf16(u"Copyright, text..."),
        /* 22 */ QString::fromUtf16(u"Формирование HTML страниц альбома"),
        QString::fromUtf16(u"Create album HTML pages"),
        /* 23 */ QString::fromUtf16(u"Параметры альбома были изменены. Сформировать HTML страницы?"),
        QString::fromUtf16(u"Create HTML pages?"),
        /* 24 */ QString::fromUtf16(u"Сохранить настройки альбома?"),
        QString::fromUtf16(u"Do yot want to save album options?"),
        /* 25 */ QString::fromUtf16(u"Картинок не найдено!"),
        QString::fromUtf16(u"No images!"),
        /* 26 */ QString::fromUtf16(u"English version"),
        QString::fromUtf16(u"Русская версия"),
        // 27: the author credit, from the build settings
        credit(u"Автор: ", false),
        credit(u"Author: ", true),
        /* 28 */ QString::fromUtf16(u"Автор"),
        QString::fromUtf16(u"Author"),
        /* 29 */ QString::fromUtf16(u"О программе"),
        QString::fromUtf16(u"About program"),
        /* 30 */
        QString::fromUtf16(u"Программа Pictora создаёт HTML альбом фотографий или рисунков. Перед стартом "
                           u"необходимо создать папку и поместить в неё все необходимые картинки (формат "
                           u"*.jpg, *.jpeg, *.bmp, *.ico, *.gif, *.wmf, *.emf)."),
        QString::fromUtf16(
            u"Pictora auto creates image web-albums. Before program start you must place images (*.jpg, "
            u"*.jpeg, *.bmp, *.ico, *.gif, *.wmf, *.emf) into a separate directory."),
        /* 31 */ QString::fromUtf16(u"Лицензионное соглашение"),
        QString::fromUtf16(u"License Agreement"),
        // 32: the licence text
        QString::fromUtf16(kLicenceRu),
        QString::fromUtf16(kLicenceEn),
        /* 33 */ QString::fromUtf16(u"Путь к картинкам"),
        QString::fromUtf16(u"Directory selection"),
        /* 34 */ QString::fromUtf16(u"Задайте путь к папке с картинками"),
        QString::fromUtf16(u"Select directory with images"),
        /* 35 */ QString::fromUtf16(u"Для маленьких картинок:"),
        QString::fromUtf16(u"For small images:"),
        /* 36 */ QString::fromUtf16(u"Создать вложенную папку"),
        QString::fromUtf16(u"Create new directory"),
        /* 37 */ QString::fromUtf16(u"Использовать основную"),
        QString::fromUtf16(u"Use directory with images"),
        /* 38 */ QString::fromUtf16(u"Не удаётся создать папку: "),
        QString::fromUtf16(u"Can't create directory:"),
        /* 39 */ QString::fromUtf16(u"Не удаётся найти: "),
        QString::fromUtf16(u"Can't open directory:"),
        /* 40 */ QString::fromUtf16(u"Засуньте что-нибудь в "),
        QString::fromUtf16(u"Insert disk into "),
        /* 41 */ QString::fromUtf16(u"А картинок-то здесь нет..."),
        QString::fromUtf16(u"Can't open images..."),
        /* 42 */ QString::fromUtf16(u"В рабочей папке слишком много файлов !"),
        QString::fromUtf16(u"Too many files in thr work directory !"),
        /* 43 */ QString::fromUtf16(u"Сколько  страниц  нужно  сделать?"),
        QString::fromUtf16(u"Enter an index pages number."),
        /* 44 */ QString::fromUtf16(u"Выход"),
        QString::fromUtf16(u"Exit"),
        /* 45 */ QString::fromUtf16(u"Помощь"),
        QString::fromUtf16(u"Help"),
        /* 46 */
        QString::fromUtf16(
            u"Требуется ввести число страниц, на которых будут расположены уменьшенные копии изображений. "
            u"Большие альбомы (больше 30 изображений) я рекомендую разбивать на страницы."),
        QString::fromUtf16(u"Enter a number of pages, where you want to place small images."),
        /* 47 */ QString::fromUtf16(u"Слишком много страниц!"),
        QString::fromUtf16(u"Too many pages!"),
        /* 48 */ QString::fromUtf16(u"Страница "),
        QString::fromUtf16(u"Page "),
        /* 49 */ QString::fromUtf16(u"Задайте размер таблицы в пикселaх"),
        QString::fromUtf16(u"Size of table with images (pixels)"),
        /* 50 */ QString::fromUtf16(u"Число картинок в таблице"),
        QString::fromUtf16(u"Number of images in table"),
        /* 51 */ QString::fromUtf16(u"Вы ввели недопустимое значение. Хотите завершить программу?"),
        QString::fromUtf16(u"Wrong number. Exit?"),
        /* 52 */ QString::fromUtf16(u"Высота таблицы слишком большая."),
        QString::fromUtf16(u"Table height is out of range."),
        /* 53 */ QString::fromUtf16(u"По горизонтали"),
        QString::fromUtf16(u"In row"),
        /* 54 */ QString::fromUtf16(u"По вертикали"),
        QString::fromUtf16(u"In column"),
        /* 55 */
        QString::fromUtf16(
            u"Размер уменьшенной копии изображения зависит от отношения \"ширина таблицы\"/\"число картинок "
            u"по горизонтали\". Эту величину рекомендуется выбрать ~(70 - 200)."),
        QString::fromUtf16(u"Small image size ~ \"table width\"/\"number of images in row\"."),
        /* 56 */ QString::fromUtf16(u"Формируются иконки. Подождите, пожалуйста..."),
        QString::fromUtf16(u"Please wait..."),
        /* 57 */ QString::fromUtf16(u"Слишком маленькая картинка: "),
        QString::fromUtf16(u"Too small picture: "),
        /* 58 */ QString::fromUtf16(u"Нет места на диске, или защита от записи!"),
        QString::fromUtf16(u"Writing file error !"),
        /* 59 */ QString::fromUtf16(u"Шрифт"),
        QString::fromUtf16(u"Font"),
        /* 60 */ QString::fromUtf16(u"Задайте заголовок страницы "),
        QString::fromUtf16(u"Enter a header of page "),
        /* 61 */ QString::fromUtf16(u"Добавить форму выбора страницы"),
        QString::fromUtf16(u"Use form for select index page"),
        /* 62 */ QString::fromUtf16(u"Размещение иконок на странице "),
        QString::fromUtf16(u"Place small images into the table "),
        /* 63 */ QString::fromUtf16(u"Поменять"),
        QString::fromUtf16(u"Replace"),
        /* 64 */ QString::fromUtf16(u"Добавить"),
        QString::fromUtf16(u"Insert"),
        /* 65 */
        QString::fromUtf16(
            u"Вы можете выбрать один из 2-х режимов: \"Добавить\" (для добавления картинки в таблицу) или "
            u"\"Поменять\" (для перестановки картинок в таблице) нажатием кнопки \"Добавить/Поменять\"."),
        QString::fromUtf16(u"You can select \"Insert\" (for insert images into the table) or \"Replace\" "
                           u"(for replace images in the table) by click button \"Insert/Replace\"."),
        /* 66 */ QString::fromUtf16(u"  Режим \"Добавить\"."),
        QString::fromUtf16(u"  Insert images."),
        /* 67 */
        QString::fromUtf16(u"В окно редактирования введите пояснение к картинке. Картинка меняется щелчком "
                           u"мыши по ней. Щелчком мыши по ячейке таблицы картинка вставляется в эту ячейку."),
        QString::fromUtf16(u"In the edit window enter a text. To change an image click it. To place the "
                           u"image into the table click on table cell."),
        /* 68 */ QString::fromUtf16(u"Картинка меняется щелчком мыши по ней."),
        QString::fromUtf16(u"To change this image click it."),
        /* 69 */ QString::fromUtf16(u"Щелчком мыши по ячейке таблицы картинка вставляется в эту ячейку."),
        QString::fromUtf16(u"To place the image into the table click on table cell."),
        /* 70 */ QString::fromUtf16(u"  Режим \"Поменять\"."),
        QString::fromUtf16(u"  Replace images."),
        /* 71 */
        QString::fromUtf16(
            u"Щелкните мышкой сначала по одной ячейке таблицы (соответствующая картинка появится в верхнем "
            u"левом окошке), затем по другой. Картинки в этих ячейках поменяются местами."),
        QString::fromUtf16(u"Click a table cell. Image from this cell copies to top-and-left image window. "
                           u"Then click next cell. Images must replace between this two cells."),
        /* 72 */ QString::fromUtf16(u"Щелкните мышкой сначала по одной ячейке таблицы, затем по другой."),
        QString::fromUtf16(u"Click a table cell. Then click next cell."),
        /* 73 */ QString::fromUtf16(u"Введите комментарий к изображению (символы \" и ' не допускаются):"),
        QString::fromUtf16(u"Insert comment for image (\" and ' symbols are not possible!):"),
        /* 74 */ QString::fromUtf16(u"\">Предыдущая страница</a>"),
        QString::fromUtf16(u"\">Previous page</a>"),
        /* 75 */ QString::fromUtf16(u"\"> Следующая страница</a>"),
        QString::fromUtf16(u"\"> Next page</a>"),
        /* 76 */ QString::fromUtf16(u""),
        QString::fromUtf16(u"vuvudaz.htm"),
        /* 77 */ QString::fromUtf16(u"Выбрать файл"),
        QString::fromUtf16(u"Select file"),
        /* 78 */ QString::fromUtf16(u"Фон основной страницы"),
        QString::fromUtf16(u"Index page background"),
        /* 79 */ QString::fromUtf16(u"Фон страниц с оригиналами"),
        QString::fromUtf16(u"Image pages background"),
        /* 80 */ QString::fromUtf16(u"Настройка страницы "),
        QString::fromUtf16(u"Index page "),
        /* 81 */ QString::fromUtf16(u"Выбрать цвет фона"),
        QString::fromUtf16(u"Background color"),
        /* 82 */ QString::fromUtf16(u"Использовать настройки для следующих страниц"),
        QString::fromUtf16(u"Use this for next pages"),
        /* 83 */ QString::fromUtf16(u"Таблица с рамкой"),
        QString::fromUtf16(u"Table with border"),
        /* 84 */ QString::fromUtf16(u"Имя файла 1-ой страницы"),
        QString::fromUtf16(u"1st page file name"),
        /* 85 */ QString::fromUtf16(u"Выбрать шрифт для подписей к иконкам"),
        QString::fromUtf16(u"Select index page font"),
        /* 86 */ QString::fromUtf16(u"Выбрать шрифт для подписей к фотографиям (рисункам)"),
        QString::fromUtf16(u"Select image pages font"),
        /* 87 */ QString::fromUtf16(u"Рамка таблицы"),
        QString::fromUtf16(u"Table border"),
        /* 88 */ QString::fromUtf16(u"Переписать файл?"),
        QString::fromUtf16(u"Rewrite file?"),
        /* 89 */ QString::fromUtf16(u"В конце страницы"),
        QString::fromUtf16(u"Page buttom"),
        /* 90 */ QString::fromUtf16(u"В начале страницы до заголовка"),
        QString::fromUtf16(u"Page top before header"),
        /* 91 */ QString::fromUtf16(u"В начале страницы после заголовка"),
        QString::fromUtf16(u"Page top after header"),
        /* 92 */ QString::fromUtf16(u"Вставить во все страницы (например, код баннера)"),
        QString::fromUtf16(u"Insert in all pages"),
        /* 93 */ QString::fromUtf16(u"Добавить Copyright"),
        QString::fromUtf16(u"Insert Copyrigth"),
        /* 94 */ QString::fromUtf16(u"Имя (компания):"),
        QString::fromUtf16(u"Name (Company):"),
        /* 95 */ QString::fromUtf16(u"Ссылка:"),
        QString::fromUtf16(u"Link:"),
        /* 96 */ QString::fromUtf16(u"Настройка страниц с оригиналами "),
        QString::fromUtf16(u"Image pages options for index page "),
        /* 97 */ QString::fromUtf16(u"Открывать в отдельном окне"),
        QString::fromUtf16(u"Open in separate window"),
        /* 98 */ QString::fromUtf16(u"Генерировать с помощью JavaScript"),
        QString::fromUtf16(u"Use JavaScript for create pages"),
        /* 99 */ QString::fromUtf16(u"Вернуться"),
        QString::fromUtf16(u"Back"),
        /* 100 */ QString::fromUtf16(u"Выберите номера перемещаемых страниц:"),
        QString::fromUtf16(u"Select page numbers to replace:"),
        /* 101 */ QString::fromUtf16(u"Автоматическая работа"),
        QString::fromUtf16(u"Auto functions"),
        /* 102 */ QString::fromUtf16(u"Автозаполнение страниц альбома"),
        QString::fromUtf16(u"Auto creating album pages"),
        /* 103 */ QString::fromUtf16(u"Использовать имена файлов как комментарии"),
        QString::fromUtf16(u"Use file names as comments"),
        /* 104 */ QString::fromUtf16(u"Отменить"),
        QString::fromUtf16(u"Cancel"),
        /* 105 */ QString::fromUtf16(u"Неизвестная версия файла конфигурации !"),
        QString::fromUtf16(u"Invalid configuration file version !"),
        /* 106 */ QString::fromUtf16(u"Ошибка открытия файла!"),
        QString::fromUtf16(u"File error!"),
        /* 107 */ QString::fromUtf16(u"Выберите страницу альбома"),
        QString::fromUtf16(u"Select album page"),
        /* 108 */ QString::fromUtf16(u"Просмотр"),
        QString::fromUtf16(u"View"),
        /* 109 */ QString::fromUtf16(u"Закрыть"),
        QString::fromUtf16(u"Close browser"),
        /* 110 */ QString::fromUtf16(u"Цвет рамки"),
        QString::fromUtf16(u"Border color"),
        /* 111 */ QString::fromUtf16(u"Ширина рамки:"),
        QString::fromUtf16(u"Border size:"),
        // 112: the upload library is missing
        QString::fromUtf16(u"Нет библиотеки Skylift.dll. Вы можете скачать ее с сайта: ") + site(),
        QString::fromUtf16(u"Can't find Skylift.dll library. Download it from ") + site() +
            QStringLiteral("vuvudaz.htm ."),
    };
    // Returned by reference, so a lookup does not copy 226 strings. The array is const and stays
    // in place until the program's static objects are destroyed at exit, which is what allows
    // Texts and Msg to pass on references to single elements. Code that runs during that
    // destruction must not rely on them.
    return t;
}

// The own texts, 2 * (m - MessageCount) + lang.
const std::array<QString, 2 * (OwnTextEnd - MessageCount)>& ownTable() {
    // The same pair layout, with the message number counted from MessageCount: the first pair is
    // message 113 and the last 186, which makes 148 strings. The size follows from OwnTextEnd, so
    // a text added at the end needs that bound moved with it, and one inserted in the middle
    // renumbers all that follow. The markers %1 to %5 are filled in by the caller, and both
    // languages of a message must hold the same set: chained QString::arg calls replace the lowest
    // marker still present, so a marker missing from one language would put values in the wrong
    // places.
    static const std::array<QString, 2 * (OwnTextEnd - MessageCount)> t = {
        /* 113 */ QString::fromUtf16(u"Эту папку уже обрабатывает другой запуск программы: "),
        QString::fromUtf16(u"Another run of the program is working on this folder: "),
        /* 114 */ QString::fromUtf16(u"Не удаётся занять папку для работы: "),
        QString::fromUtf16(u"Can't reserve the folder for this run: "),
        /* 115 */ QString::fromUtf16(u"это не обычный файл"),
        QString::fromUtf16(u"not a regular file"),
        /* 116 */ QString::fromUtf16(u"файл повреждён или это файл другого рода"),
        QString::fromUtf16(u"the file is damaged or of another kind"),
        /* 117 */ QString::fromUtf16(u"нет такого файла или папки"),
        QString::fromUtf16(u"no such file or directory"),
        /* 118 */ QString::fromUtf16(u"нет прав доступа"),
        QString::fromUtf16(u"permission denied"),
        /* 119 */ QString::fromUtf16(u"нет места на диске"),
        QString::fromUtf16(u"no space left on the disk"),
        /* 120 */ QString::fromUtf16(u"диск защищён от записи"),
        QString::fromUtf16(u"the disk is read-only"),
        /* 121 */ QString::fromUtf16(u"это папка"),
        QString::fromUtf16(u"it is a directory"),
        /* 122 */ QString::fromUtf16(u"часть пути не является папкой"),
        QString::fromUtf16(u"a part of the path is not a directory"),
        /* 123 */ QString::fromUtf16(u"файл слишком велик"),
        QString::fromUtf16(u"the file is too large"),
        /* 124 */ QString::fromUtf16(u"слишком длинное имя"),
        QString::fromUtf16(u"the name is too long"),
        /* 125 */ QString::fromUtf16(u"ошибка ввода-вывода"),
        QString::fromUtf16(u"input/output error"),
        /* 126 */ QString::fromUtf16(u"слишком много символических ссылок"),
        QString::fromUtf16(u"too many symbolic links"),
        /* 127 */ QString::fromUtf16(u"'%1' не является целым числом"),
        QString::fromUtf16(u"'%1' is not a valid integer value"),
        /* 128 */ QString::fromUtf16(u"'%1' не является страницей этого альбома (1..%2)"),
        QString::fromUtf16(u"'%1' is not a page of this album (1..%2)"),
        /* 129 */ QString::fromUtf16(u"Имя файла слишком длинное, картинка пропущена: "),
        QString::fromUtf16(u"File name too long, picture skipped: "),
        /* 130 */ QString::fromUtf16(u"Имя файла не в кодировке UTF-8, картинка пропущена: "),
        QString::fromUtf16(u"File name is not valid UTF-8, picture skipped: "),
        /* 131 */ QString::fromUtf16(u"полный размер"),
        QString::fromUtf16(u"full size"),
        /* 132 */ QString::fromUtf16(u"Параметры альбома..."),
        QString::fromUtf16(u"Album options..."),
        /* 133 */ QString::fromUtf16(u"Параметры альбома"),
        QString::fromUtf16(u"Album options"),
        /* 134 */ QString::fromUtf16(u"Страницы фотографий показывают уменьшенную копию"),
        QString::fromUtf16(u"Picture pages show a web-sized copy"),
        /* 135 */ QString::fromUtf16(u"не больше (пикселей по длинной стороне):"),
        QString::fromUtf16(u"at most (pixels on the long side):"),
        /* 136 */ QString::fromUtf16(u"Миниатюры для экранов высокой чёткости (2x)"),
        QString::fromUtf16(u"Thumbnails for 2x screens"),
        /* 137 */ QString::fromUtf16(u"Страницы по ширине экрана телефона"),
        QString::fromUtf16(u"Pages that fit a phone"),
        /* 138 */ QString::fromUtf16(u"Подписи из фотографий"),
        QString::fromUtf16(u"Captions from the photo"),
        /* 139 */ QString::fromUtf16(u"Размер копии должен быть от %1 до %2 пикселей"),
        QString::fromUtf16(u"The copy's size must be from %1 to %2 pixels"),
        /* 140 */ QString::fromUtf16(u"Выбрать папку"),
        QString::fromUtf16(u"Choose folder"),
        /* 141 */ QString::fromUtf16(u"Подождите"),
        QString::fromUtf16(u"Wait"),
        /* 142 */ QString::fromUtf16(u"Картинка"),
        QString::fromUtf16(u"Picture"),
        /* 143 */ QString::fromUtf16(u"Заголовок страницы"),
        QString::fromUtf16(u"Page header"),
        /* 144 */ QString::fromUtf16(u"строка %1, столбец %2"),
        QString::fromUtf16(u"row %1, column %2"),
        /* 145 */ QString::fromUtf16(u"пусто"),
        QString::fromUtf16(u"empty"),
        /* 146 */
        QString::fromUtf16(u"Папка %1 создана не программой и содержит другие файлы: уменьшенные копии не "
                           u"делаются, страницы показывают оригиналы. Переименуйте папку, чтобы копии "
                           u"появились."),
        QString::fromUtf16(u"The folder %1 was not made by this program and holds other files: no web-sized "
                           u"copies are made, picture pages show the originals. Rename that folder to get "
                           u"the copies."),
        /* 147 */ QString::fromUtf16(u"Уменьшенная копия не записана, страница показывает оригинал:"),
        QString::fromUtf16(u"Web-sized copy not written, the page shows the original:"),
        /* 148 */ QString::fromUtf16(u"Просмотр с клавиатуры и на телефонах"),
        QString::fromUtf16(u"Viewer for keyboards and phones"),
        /* 149 */ QString::fromUtf16(u"Изображения в новых форматах (HEIC, HEIF, AVIF, WebP, PNG)"),
        QString::fromUtf16(u"Pictures in newer formats (HEIC, HEIF, AVIF, WebP, PNG)"),
        /* 150 */ QString::fromUtf16(u"Файлов в новых форматах, не вошедших в альбом: %1."),
        QString::fromUtf16(u"Files in newer formats left out of the album: %1."),
        /* 151 */
        QString::fromUtf16(
            u"Чтобы включить их, отметьте «%1» в окне «%2» (в командной строке: --newer-formats)."),
        QString::fromUtf16(u"To take them in, tick \u201c%1\u201d in \u201c%2\u201d (on the command line: "
                           u"--newer-formats)."),
        /* 152 */ QString::fromUtf16(u"оригинал (%1)"),
        QString::fromUtf16(u"original (%1)"),
        /* 153 */ QString::fromUtf16(u"не хватает памяти"),
        QString::fromUtf16(u"out of memory"),
        /* 154 */ QString::fromUtf16(u"картинка больше, чем может прочитать программа"),
        QString::fromUtf16(u"the picture is larger than the program reads"),
        /* 155 */ QString::fromUtf16(u"эта возможность формата не поддерживается"),
        QString::fromUtf16(u"a feature of the format that is not supported"),
        /* 156 */ QString::fromUtf16(u"файл обрывается раньше своих данных"),
        QString::fromUtf16(u"the file ends before its data does"),
        /* 157 */ QString::fromUtf16(u"непредвиденная ошибка"),
        QString::fromUtf16(u"unexpected error"),
        /* 158 */
        QString::fromUtf16(u"Файл %1 записан не программой Pictora (в записи альбома его нет). Заменить его "
                           u"страницей альбома?"),
        QString::fromUtf16(u"%1 was not written by Pictora (the album's record does not hold it). Replace it "
                           u"with the album's page?"),
        /* 159 */
        QString::fromUtf16(u"Файл %1 оставлен как есть: это не страница альбома. Выберите для альбома другую "
                           u"папку или первую страницу (в командной строке заменить его позволяет "
                           u"--overwrite-foreign-pages)."),
        QString::fromUtf16(u"%1 was left as it is: it is not a page of this album. Choose another folder or "
                           u"first page for the album (on the command line, --overwrite-foreign-pages "
                           u"replaces it)."),
        /* 160 */ QString::fromUtf16(u"Страницы для современных браузеров"),
        QString::fromUtf16(u"Pages for today's browsers"),
        /* 161 */ QString::fromUtf16(u"снимков: %1"),
        QString::fromUtf16(u"pictures: %1"),
        /* 162 */
        QString::fromUtf16(u"Файл альбома %1 записан не программой Pictora: альбом этой папки не обновлён, "
                           u"файл оставлен как есть."),
        QString::fromUtf16(u"The album file %1 was not written by Pictora: this folder's album was not "
                           u"updated, the file was left as it is."),
        /* 163 */ QString::fromUtf16(u"Скачать все снимки одним архивом (ZIP)"),
        QString::fromUtf16(u"Download all pictures (ZIP)"),
        /* 164 */ QString::fromUtf16(u"Скачать все снимки (ZIP)"),
        QString::fromUtf16(u"Download all pictures (ZIP)"),
        /* 165 */
        QString::fromUtf16(u"Файл %1 записан не программой Pictora: он оставлен как есть, и архив всех "
                           u"снимков не сделан. Переименуйте файл, чтобы альбом получил архив."),
        QString::fromUtf16(u"%1 was not written by Pictora: it was left as it is, and no ZIP of all the "
                           u"pictures was made. Rename the file for the album to get its ZIP."),
        /* 166 */ QString::fromUtf16(u"Архив всех снимков не записан:"),
        QString::fromUtf16(u"The ZIP of all the pictures was not written:"),
        /* 167 */ QString::fromUtf16(u"Альбомы для дерева папок…"),
        QString::fromUtf16(u"Albums for a folder tree…"),
        /* 168 */ QString::fromUtf16(u"Верхняя папка дерева:"),
        QString::fromUtf16(u"Top folder of the tree:"),
        /* 169 */ QString::fromUtf16(u"Шаблон оформления (можно не указывать):"),
        QString::fromUtf16(u"Design template (may be left empty):"),
        /* 170 */ QString::fromUtf16(u"Показать план"),
        QString::fromUtf16(u"Show plan"),
        /* 171 */ QString::fromUtf16(u"Сделать альбомы"),
        QString::fromUtf16(u"Make albums"),
        /* 172 */ QString::fromUtf16(u"%1: новый альбом, снимков: %2"),
        QString::fromUtf16(u"%1: new album, %2 pictures"),
        /* 173 */ QString::fromUtf16(u"%1: альбом, снимков: %2; новых: %3, изменённых: %4, удалённых: %5"),
        QString::fromUtf16(u"%1: album, %2 pictures: %3 new, %4 changed, %5 gone"),
        /* 174 */ QString::fromUtf16(u"%1: альбом не изменился"),
        QString::fromUtf16(u"%1: album, up to date"),
        /* 175 */ QString::fromUtf16(u"%1: страница альбомов: %2"),
        QString::fromUtf16(u"%1: page of %2 albums"),
        /* 176 */ QString::fromUtf16(u"Альбомов: %1, снимков: %2"),
        QString::fromUtf16(u"Albums: %1, pictures: %2"),
        /* 177 */ QString::fromUtf16(u"Альбомы: %1 из %2, снимки: %3 из %4"),
        QString::fromUtf16(u"Albums: %1 of %2, pictures: %3 of %4"),
        /* 178 */ QString::fromUtf16(u"Ни в этой папке, ни под ней нет снимков: альбомов не будет."),
        QString::fromUtf16(u"There are no pictures in this folder or below it: there is no album to make."),
        /* 179 */ QString::fromUtf16(u"%1: альбом не сделан"),
        QString::fromUtf16(u"%1: the album was not made"),
        /* 180 */
        QString::fromUtf16(u"Остановлено. Сделанные альбомы сохранены; следующий запуск доделает остальные."),
        QString::fromUtf16(u"Stopped. The albums made so far are kept; the next run makes the others."),
        /* 181 */ QString::fromUtf16(u"Выбрать шаблон…"),
        QString::fromUtf16(u"Choose template…"),
        /* 182 */ QString::fromUtf16(u"Без оригиналов: страницы ведут только к уменьшенным копиям"),
        QString::fromUtf16(u"Leave the originals out: pages lead to web-sized copies only"),
        /* 183 */ QString::fromUtf16(u"Видео"),
        QString::fromUtf16(u"Videos"),
        /* 184 */ QString::fromUtf16(u"Видеоклипов, не вошедших в альбом: %1."),
        QString::fromUtf16(u"Video clips left out of the album: %1."),
        /* 185 */
        QString::fromUtf16(u"Чтобы включить их, отметьте «%1» в окне «%2» (в командной строке: --videos)."),
        QString::fromUtf16(
            u"To take them in, tick \u201c%1\u201d in \u201c%2\u201d (on the command line: --videos)."),
        /* 186 */ QString::fromUtf16(u"%1 (видео, %2)"),
        QString::fromUtf16(u"%1 (video, %2)"),
    };
    // Several texts name command-line switches (--newer-formats, --videos,
    // --overwrite-foreign-pages) in both languages, so renaming a switch means changing both
    // strings of each such message. The quotation marks and the ellipsis used in these texts exist
    // in Windows-1251, so EncodeText would write them as single bytes: U+201C stands at index 19
    // of its table and becomes 0x80 + 19 = 0x93. A character outside that code page would come out
    // as a decimal character reference instead.
    return t;
}

} // namespace

// Takes a position in the first table, not a message number: Texts(8) is the Russian and Texts(9)
// the English text of message 4, "File". The second table cannot be reached this way; its messages
// need Msg. The result refers into the table, so a caller that wants to alter the text has to take
// a copy.
const QString& Texts(int entry) {
    // at() checks the index and throws std::out_of_range past the end. The cast covers negative
    // entries as well: -1 turns into the largest std::size_t value and fails the same check, so no
    // separate test for it is needed.
    return table().at(static_cast<std::size_t>(entry));
}

// The usual way to a text, used for instance by FileErrorReason and FileErrorText, which copy the
// result into strings of their own. lang has to be 0 for Russian or 1 for English. It is not
// checked by itself, only as part of the final index: message 4 with lang 2 gives position 10,
// which is a valid slot but holds the Russian text of message 5. Either table is built only when a
// message from it is first asked for.
const QString& Msg(int m, int lang) {
    // The subtraction restarts the numbering at zero: message 120 in English is at 2 * (120 - 113)
    // + 1 = 15, "the disk is read-only", and message 186 in English is at 147, the last slot. For
    // m equal to OwnTextEnd the index is at least the size of the array, so at() throws rather
    // than reading beyond it. The test uses >= because MessageCount itself is already the first
    // number of the second table.
    if (m >= MessageCount) return ownTable().at(static_cast<std::size_t>(2 * (m - MessageCount) + lang));
    // Reached only for m below MessageCount, so with a valid lang the highest position is 2 * 112
    // + 1 = 225, the last slot of the first table. A negative m gives a negative position here,
    // which Texts rejects with the exception from at().
    return Texts(2 * m + lang);
}

// Gives code outside this file the address without making it take the credit or message 112 apart,
// since site() itself is visible only here. It does not touch the tables, so a call neither builds
// them nor depends on them.
QString MakerSiteAddress() {
    // Returned by value: the string is made for this call, so there is no lasting object to refer
    // to, unlike the results of Texts and Msg.
    return site();
}

} // namespace pictora
