// A Dialogs port for tests: answers come from queues set up by the test, and everything shown is
// recorded in order.
#pragma once

#include "model/dialogs.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <optional>

namespace pictora::testing {

class ScriptedDialogs : public Dialogs {
public:
    std::deque<bool> yesNo;                      // answers to askYesNo, in order (default: No)
    std::deque<Answer> yesNoCancel;              // answers to askYesNoCancel (default: Cancel)
    std::deque<std::optional<QString>> saveFiles; // answers of the save dialog (default: cancelled)
    std::deque<std::optional<QString>> openFiles; // answers of the open dialog (default: cancelled)

    QStringList questions; // every question asked, in order
    QStringList errors;    // every error and message box shown, in order
    std::vector<int> progressPositions;

    bool askYesNo(const QString& text) override {
        questions.append(text);
        if (yesNo.empty()) return false;
        const bool a = yesNo.front();
        yesNo.pop_front();
        return a;
    }
    Answer askYesNoCancel(const QString& text) override {
        questions.append(text);
        if (yesNoCancel.empty()) return Answer::Cancel;
        const Answer a = yesNoCancel.front();
        yesNoCancel.pop_front();
        return a;
    }
    void showError(const QString& text) override { errors.append(text); }
    std::optional<QString> chooseSaveFile(FileKind) override { return take(saveFiles); }
    std::optional<QString> chooseOpenFile(FileKind) override { return take(openFiles); }
    void progress(int position, int) override { progressPositions.push_back(position); }

private:
    static std::optional<QString> take(std::deque<std::optional<QString>>& q) {
        if (q.empty()) return std::nullopt;
        auto a = q.front();
        q.pop_front();
        return a;
    }
};

} // namespace pictora::testing
