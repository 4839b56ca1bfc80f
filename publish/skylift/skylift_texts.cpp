#include "skylift_texts.h"

#include <array>
#include <utility>

namespace skylift {
namespace {

constexpr std::array<std::pair<const char*, const char*>, static_cast<std::size_t>(T::Count_)> kTexts{{
    {"Skylift: отправка альбома на сервер", "Skylift: upload the album to a server"},
    {"Альбом:", "Album:"},
    {"Сервер:", "Server:"},
    {"ftp://, ftps:// (FTP с TLS) или sftp://", "ftp://, ftps:// (FTP with TLS) or sftp://"},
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
    {"Будет отправлено файлов: %1 (%2); без изменений: %3.", "Files to send: %1 (%2); unchanged: %3."},
    {"Все файлы уже на сервере.", "Every file is already on the server."},
    {"Удалить на сервере старые файлы альбома", "Delete the album's old files on the server"},
    {"Файл:", "File:"},
    {"Всего:", "Total:"},
    {"Готово.", "Done."},
    {"Пароль не сохранён: ", "The password was not stored: "},
    {"Отчёт", "Report"},
    {"Отправлять фото без координат и серийных номеров", "Send photos without their GPS position and serial numbers"},
}};

} // namespace

QString Tr(T text, int lang) {
    const auto& p = kTexts[static_cast<std::size_t>(text)];
    return QString::fromUtf8(lang == 0 ? p.first : p.second);
}

} // namespace skylift
