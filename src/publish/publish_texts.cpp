/*
 * Holds the wording of the upload messages in Russian and English and turns byte counts into short
 * readable sizes. A message is looked up by position: the numeric value of a Say is the index of
 * its row in one constant table, and the language number picks the half of the row. Sizes are
 * worked out apart from the table, with their unit names written in place, but follow the same
 * language rule. Nothing here changes after start-up, so calls need no order and leave nothing
 * behind for the next one.
 */
#include "publish/publish_texts.h"

#include <array>
#include <utility>

namespace pictora::publish {
namespace {

using Pair = std::pair<const char*, const char*>; // Russian, English (UTF-8)

// Rows must stand in exactly the order of the Say enumerators, since nothing but position ties
// them together. A row swapped or left out in the middle still compiles and gives wrong texts from
// there on. Too many rows fail to compile, but too few leave null pointers at the end, which come
// out as empty strings. Adjacent literals without a comma between them join into one text, which
// is how the long messages are split. A text ending in a colon and a space is the start of a line
// that needs a name, number or reason after it, so that last space matters.
constexpr std::array<Pair, static_cast<std::size_t>(Say::Count_)> kTexts{{
    {"Адрес сервера должен начинаться с ftp://, ftps://, sftp://, dav://, davs:// или s3://: ",
     "The server address must begin with ftp://, ftps://, sftp://, dav://, davs:// or s3://: "},
    {"В папке нет страниц альбома (index.htm, index.html или photo.htm): ",
     "The folder holds no album pages (index.htm, index.html or photo.htm): "},
    {"Нет папки альбома: ", "The album folder does not exist: "},
    {"Не удалось прочитать файл альбома: ", "The album file cannot be read: "},
    {"Страница ссылается на файл, которого нет в папке: ",
     "A page refers to a file that is not in the folder: "},
    {"Сервер не принял имя пользователя или пароль.", "The server refused the user name or password."},
    {"Нет соединения с сервером: ", "Cannot connect to the server: "},
    {"Соединение с сервером прервано: ", "The connection to the server was lost: "},
    {"Не удалось установить защищённое соединение: ", "The secure connection could not be set up: "},
    {"Ключ сервера неизвестен или изменился (проверьте known_hosts): ",
     "The server's host key is unknown or has changed (check known_hosts): "},
    {"Файл не отправлен: ", "File not sent: "},
    {"Отправка отменена.", "Upload cancelled."},
    {"Отправлено файлов: ", "Files sent: "},
    {"Без изменений: ", "Unchanged: "},
    {"С ошибкой: ", "Failed: "},
    {"Не отправлено: ", "Not sent: "},
    {"Удалено на сервере: ", "Deleted on the server: "},
    {"Нет в папке: ", "Missing from the folder: "},
    {"Скорость: ", "Rate: "},
    {"Все файлы альбома на сервере.", "Every file of the album is on the server."},
    {"Не все файлы альбома на сервере.", "Not every file of the album is on the server."},
    {"Все файлы уже на сервере, отправлять нечего.", "Every file is already on the server; nothing to send."},
    {"Будет отправлено: ", "To send: "},
    {"Будет удалено на сервере: ", "To delete on the server: "},
    {"Пробный запуск: ничего не отправлено.", "Dry run: nothing was sent."},
    {"На сервере нет списка отправленных файлов: отправляются все файлы.",
     "The server holds no list of files sent before: every file is sent."},
    {"Отправка ", "Sending "},
    {"Не удалось прочитать файл с паролем: ", "The password file cannot be read: "},
    {"Пропущены записи списка отправленных файлов, указывающие за пределы альбома: ",
     "Entries of the list of files sent before that point outside the album were ignored: "},
    {"Список отправленных файлов на сервере слишком велик и не прочитан (повреждён?): отправляются все "
     "файлы, ничего не удаляется.",
     "The list of files sent before is too large and was not read (damaged?): every file is sent, "
     "nothing is deleted."},
    {"Список отправленных файлов на сервере повреждён: отправляются все файлы, ничего не удаляется.",
     "The list of files sent before is damaged: every file is sent, nothing is deleted."},
    {"Список файлов папки на сервере слишком велик: ", "The server's listing of a folder is too large: "},
    {"Сервер не разрешает запись (нет прав доступа): ",
     "The server does not allow writing (permission denied): "},
    {"На сервере нет папки, и создать её не удаётся: ",
     "The folder does not exist on the server and cannot be created: "},
    {"На сервере нет места (диск заполнен или превышена квота): ",
     "The server has no room left (disk full or quota reached): "},
    {"Сервер отказал: ", "The server refused: "},
    {"Не отправлено: ссылка ведёт за пределы папки альбома: ",
     "Not sent: a link that leads outside the album folder: "},
    {"Не отправлено: первая страница альбома не является HTML-страницей: ",
     "Not sent: a first page of the album file that is not an HTML page: "},
    {"Отправляются файлы папки: ", "The files of this folder are sent: "},
    {"Внимание: пароль в адресе видят другие пользователи этого компьютера (список процессов, история "
     "команд). Лучше --password-file, переменная PICTORA_PASSWORD или ввод по запросу.",
     "Warning: a password written in the address can be seen by other users of this machine (process "
     "list, shell history). Use --password-file, the PICTORA_PASSWORD variable or the prompt instead."},
    {"Изображений с координатами съёмки или серийным номером камеры: ",
     "Pictures that carry a GPS position or a camera serial number: "},
    {"Все изображения отправляются только с безопасными сведениями: ориентация, цветовой профиль, "
     "название, описание, автор, права (файлы на диске не меняются).",
     "Every picture is sent with only what is safe to show: orientation, colour profile, title, "
     "description, author, rights (the files on disk stay as they are)."},
    {"Они отправляются как есть, с координатами и серийными номерами.",
     "They are sent as they are, with their position and serial numbers."},
    {"координаты", "GPS position"},
    {"серийный номер", "serial number"},
    {"Не отправлено: не удалось надёжно убрать сведения из изображения: ",
     "Not sent: the picture's metadata could not be removed safely: "},
    {"В файле ключей нет ключа доступа и секретного ключа для профиля: ",
     "The credentials file holds no access key and secret key for the profile: "},
    {"Нет ключей хранилища: задайте AWS_ACCESS_KEY_ID и AWS_SECRET_ACCESS_KEY или --credentials-file.",
     "No keys for the store: set AWS_ACCESS_KEY_ID and AWS_SECRET_ACCESS_KEY, or give --credentials-file."},
    {"--strip-location отправит все изображения только с безопасными сведениями.",
     "--strip-location sends every picture with only what is safe to show."},
    {"Не хватило памяти", "Not enough memory"},
    {"Непредвиденный сбой программы", "Unexpected failure of the program"},
    {"Сервер отвечает слишком медленно, запрос прерван: ",
     "The server answers too slowly; the request was given up: "},
    {"Ответ сервера со списком файлов папки вложен слишком глубоко и не прочитан: ",
     "The server's listing of a folder is nested too deeply and was not read: "},
    {"Список файлов папки на сервере не кончается (страницы повторяются или их слишком много): ",
     "The server's listing of a folder never ends (its pages repeat or are too many): "},
    {"Пароль закрытого альбома не может быть пустым.", "The password of a private album cannot be empty."},
    {"Этот пароль не открывает закрытый альбом, который уже лежит здесь: ",
     "This password does not open the private album that is already there: "},
    {"Для закрытого альбома нужен пароль: --album-password-file или PICTORA_ALBUM_PASSWORD.",
     "A private album needs its password: --album-password-file or PICTORA_ALBUM_PASSWORD."},
    {"Альбом будет закрытым: всё зашифровано, открывается паролем в браузере.",
     "The album will be private: everything encrypted, opened with its password in the browser."},
    {"Новый пароль: ключ альбома будет заново закрыт новым паролем, старый больше ничего не откроет.",
     "New password: the album key is wrapped again under it; the old password will open nothing."},
    {"На сервере остались открытые файлы прежней отправки (их удалит --delete): ",
     "Files of an earlier, public upload are still there in the clear (--delete removes them): "},
}};

} // namespace

// Gives the wording alone; joining it with a file name or a count is left to the caller.
QString Text(Say what, int lang) {
    // The index is not checked, so what must be a real message: Count_ only gives the table its
    // size, and as an index it would point one past the last row.
    const Pair& p = kTexts[static_cast<std::size_t>(what)];
    // Language 0 is Russian and every other value gives English, so an unknown number still yields
    // a text. The literals are plain bytes that are decoded here as UTF-8, so this source must be
    // saved and compiled as UTF-8 or the Russian half comes out garbled.
    return QString::fromUtf8(lang == 0 ? p.first : p.second);
}

// Picks the largest unit that fits, counting 1024 to the step, and stops at megabytes: 5368709120
// bytes give "5120.0 MB".
QString Bytes(qint64 n, int lang) {
    // The same test as in Text, so that a size set into a message comes out in the message's
    // language.
    const bool ru = lang == 0;
    // Below 1024 the count is exact and has no decimals: 0 gives "0 B" and 1023 gives "1023 B". A
    // negative n also ends here, whatever its magnitude.
    if (n < 1024) return QString::number(n) + (ru ? QStringLiteral(" Б") : QStringLiteral(" B"));
    // Dividing by 1024.0 keeps the fraction that whole-number division would drop: 1536 gives "1.5
    // KB", not 1. The unit is chosen before rounding, so 1048575 is still shown in kilobytes, as
    // "1024.0 KB", and 1048576 is the first to give "1.0 MB".
    if (n < 1024 * 1024)
        return QString::number(n / 1024.0, 'f', 1) + (ru ? QStringLiteral(" КБ") : QStringLiteral(" KB"));
    // QString::number ignores the locale, so the decimal sign is a point in the Russian text too:
    // 1572864 gives 1.5 in both languages.
    return QString::number(n / (1024.0 * 1024.0), 'f', 1) +
           (ru ? QStringLiteral(" МБ") : QStringLiteral(" MB"));
}

} // namespace pictora::publish
