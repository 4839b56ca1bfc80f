// The one error type of the engine: the text of an interface message, often followed by a name.
#pragma once

#include <QString>
#include <stdexcept>

namespace pictora {

class Error : public std::runtime_error {
public:
    explicit Error(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
    const QString& text() const noexcept { return text_; }

private:
    QString text_;
};

} // namespace pictora
