/*
 * Looks up a text of the upload dialog by its enum value and the interface language. The texts sit
 * in one constant table of Russian and English pairs, and the enum value itself is the index, so
 * the table and the enum in the header have to keep the same order.
 */
#include "skylift_texts.h"

#include <array>
#include <utility>

namespace skylift {
namespace {

// Row n belongs to the n-th name of T, counted from 0: T::Server is 2 and finds "Server:". A new
// text goes to the same place in both. One row too many does not compile, but a missing one does,
// leaving null pointers in the last pair and shifting the texts after the gap.
constexpr std::array<std::pair<const char*, const char*>, static_cast<std::size_t>(T::Count_)> kTexts{{
    {"Skylift: отправка альбома на сервер", "Skylift: upload the album to a server"},
    {"Альбом:", "Album:"},
    {"Сервер:", "Server:"},
    {"имя сервера или адрес: ftp://, sftp://, dav://, s3://…",
     "host name or address: ftp://, sftp://, dav://, s3://…"},
    {"Папка на сервере:", "Folder on the server:"},
    {"Пользователь:", "User:"},
    {"Пароль:", "Password:"},
    {"Запомнить пароль (в хранилище паролей системы)",
     "Remember the password (in the desktop's password store)"},
    {"Проверить", "Check"},
    {"Отправить", "Send"},
    {"Отмена", "Cancel"},
    {"Закрыть", "Close"},
    {"Соединение с сервером...", "Connecting to the server..."},
    {"Удалить на сервере старые файлы альбома", "Delete the album's old files on the server"},
    {"Файл:", "File:"},
    {"Всего:", "Total:"},
    {"Готово.", "Done."},
    {"Пароль не сохранён: ", "The password was not stored: "},
    {"Отчёт", "Report"},
    {"Отправлять фото без координат и серийных номеров",
     "Send photos without their GPS position and serial numbers"},
    {"Куда:", "Kind:"},
    {"Корзина (bucket):", "Bucket:"},
    {"Адрес хранилища:", "Endpoint:"},
    {"пусто: Amazon S3 в указанном регионе", "empty: Amazon S3 in the region"},
    {"Регион:", "Region:"},
    {"Корзина в пути адреса (MinIO и др.)", "Bucket in the path (MinIO and the like)"},
    {"Ключ доступа (ID):", "Access key ID:"},
    {"Секретный ключ:", "Secret access key:"},
    {"Префикс (папка):", "Prefix (folder):"},
    {"Запомнить секретный ключ (в хранилище паролей системы)",
     "Remember the secret key (in the desktop's password store)"},
    {"Так задано в настройках альбома.", "The album's options ask for this."},
    {"Закрытый альбом: всё зашифровано, открывается паролем в браузере",
     "Private album: everything encrypted, opened with a password in the browser"},
    {"Пароль альбома:", "Album password:"},
    {"Ещё раз:", "Once more:"},
    {"Пароль альбома введён по-разному: введите его дважды одинаково.",
     "The album's password was typed differently: type the same twice."},
}};

} // namespace

QString Tr(T text, int lang) {
    const auto& p = kTexts[static_cast<std::size_t>(text)];
    // Language 0 is Russian, any other number English. The literals have to be stored as UTF-8, or
    // the Cyrillic comes out garbled.
    return QString::fromUtf8(lang == 0 ? p.first : p.second);
}

} // namespace skylift
