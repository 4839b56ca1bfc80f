#include "publish/publish_texts.h"

#include <array>
#include <utility>

namespace pictora::publish {
namespace {

using Pair = std::pair<const char*, const char*>; // Russian, English (UTF-8)

constexpr std::array<Pair, static_cast<std::size_t>(Say::Count_)> kTexts{{
    {"Адрес сервера должен начинаться с ftp://, ftps:// или sftp://: ",
     "The server address must begin with ftp://, ftps:// or sftp://: "},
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
}};

} // namespace

QString Text(Say what, int lang) {
    const Pair& p = kTexts[static_cast<std::size_t>(what)];
    return QString::fromUtf8(lang == 0 ? p.first : p.second);
}

QString Bytes(qint64 n, int lang) {
    const bool ru = lang == 0;
    if (n < 1024) return QString::number(n) + (ru ? QStringLiteral(" Б") : QStringLiteral(" B"));
    if (n < 1024 * 1024)
        return QString::number(n / 1024.0, 'f', 1) + (ru ? QStringLiteral(" КБ") : QStringLiteral(" KB"));
    return QString::number(n / (1024.0 * 1024.0), 'f', 1) +
           (ru ? QStringLiteral(" МБ") : QStringLiteral(" MB"));
}

} // namespace pictora::publish
