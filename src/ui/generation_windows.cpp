#include "generation_windows.h"

#include "layout_editor.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QProgressBar>
#include <QThread>
#include <QTimer>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>

namespace pictora::ui {
namespace {

// Calls from the pass's worker thread into the GUI thread. The worker leaves one call at a time and
// waits for it; the GUI thread runs it from its event loop, woken at once through the thread's event
// dispatcher. The hand-over is a std::mutex and condition variable rather than a queued Qt call, so
// that ThreadSanitizer can see it (the Qt libraries are not instrumented).
class GuiThreadCalls {
public:
    explicit GuiThreadCalls(QAbstractEventDispatcher* dispatcher) : dispatcher_(dispatcher) {}

    // Worker thread: runs fn on the GUI thread and returns once it has run (an exception comes along).
    void call(const std::function<void()>& fn) {
        std::unique_lock lock(mutex_);
        pending_ = &fn;
        done_ = false;
        failure_ = nullptr;
        lock.unlock();
        dispatcher_->wakeUp();
        lock.lock();
        served_.wait(lock, [&] { return done_; });
        if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
    }

    // GUI thread: runs the waiting call, if there is one. A call that opens a modal box lets the event
    // loop run on, so this can be entered again meanwhile; the call in progress is not taken twice.
    void serve() {
        const std::function<void()>* fn = nullptr;
        {
            std::lock_guard lock(mutex_);
            if (!pending_ || running_) return;
            fn = pending_;
            running_ = true;
        }
        std::exception_ptr failure;
        try {
            (*fn)();
        } catch (...) {
            failure = std::current_exception();
        }
        {
            std::lock_guard lock(mutex_);
            pending_ = nullptr;
            running_ = false;
            done_ = true;
            failure_ = failure;
        }
        served_.notify_all();
    }

    // Worker thread: the pass has ended.
    void finish() {
        {
            std::lock_guard lock(mutex_);
            finished_ = true;
        }
        dispatcher_->wakeUp();
    }
    bool finished() {
        std::lock_guard lock(mutex_);
        return finished_;
    }

    // The latest progress, shown by the GUI thread at its own pace (the bar need not see every step).
    std::atomic<int> position{-1};

private:
    QAbstractEventDispatcher* dispatcher_;
    std::mutex mutex_;
    std::condition_variable served_;
    const std::function<void()>* pending_ = nullptr;
    bool running_ = false;
    bool done_ = false;
    bool finished_ = false;
    std::exception_ptr failure_;
};

// The Dialogs port as the worker sees it: every box is shown by the GUI thread's own port.
class WorkerDialogs : public Dialogs {
public:
    WorkerDialogs(Dialogs& gui, GuiThreadCalls& calls) : gui_(gui), calls_(calls) {}

    bool askYesNo(int message, const QString& text) override {
        return onGui([&] { return gui_.askYesNo(message, text); });
    }
    Answer askYesNoCancel(int message, const QString& text) override {
        return onGui([&] { return gui_.askYesNoCancel(message, text); });
    }
    void showError(const QString& text) override {
        calls_.call([&] { gui_.showError(text); });
    }
    void showMessage(const QString& text) override {
        calls_.call([&] { gui_.showMessage(text); });
    }
    std::optional<QString> chooseSaveFile(FileKind kind) override {
        return onGui([&] { return gui_.chooseSaveFile(kind); });
    }
    std::optional<QString> chooseOpenFile(FileKind kind) override {
        return onGui([&] { return gui_.chooseOpenFile(kind); });
    }
    std::optional<FontChoice> chooseFont(const FontChoice& preset) override {
        return onGui([&] { return gui_.chooseFont(preset); });
    }
    std::optional<int32_t> chooseColor() override {
        return onGui([&] { return gui_.chooseColor(); });
    }
    void progress(int position, int) override { calls_.position.store(position); }

private:
    template <class F> std::invoke_result_t<F> onGui(F f) {
        std::invoke_result_t<F> result{};
        calls_.call([&] { result = f(); });
        return result;
    }

    Dialogs& gui_;
    GuiThreadCalls& calls_;
};

} // namespace

UiGenerationWindows::UiGenerationWindows(Album& album, Dialogs& errors, QWidget* parent)
    : album_(album), errors_(errors), parent_(parent) {}

UiGenerationWindows::~UiGenerationWindows() {
    delete wait_.data();
}

void UiGenerationWindows::openWait() {
    closeWait();
    cancel_ = false;
    wait_ = new TForm8(album_.ScanTotal, album_.Lang, parent_);
    wait_->setCancelHandler([this] { cancel_ = true; });
    wait_->show();
}

void UiGenerationWindows::closeWait() {
    delete wait_.data();
    // A Cancel that came after the pass had ended has nothing left to stop.
    cancel_ = false;
}

void UiGenerationWindows::runThumbnailPass(const ThumbnailPass& pass, Album& album, Dialogs& dialogs) {
    GuiThreadCalls calls(QAbstractEventDispatcher::instance());
    WorkerDialogs workerDialogs(dialogs, calls);
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            pass(album, workerDialogs);
        } catch (...) {
            failure = std::current_exception();
        }
        calls.finish();
    });

    QEventLoop loop;
    auto showProgress = [&] {
        const int position = calls.position.load();
        if (wait_ && position >= 0) wait_->setPosition(position);
    };
    auto serve = [&] {
        calls.serve();
        showProgress();
        if (calls.finished()) loop.quit();
    };
    // Woken by the worker at once; the timer keeps the bar moving between calls.
    const QMetaObject::Connection awake = QObject::connect(QAbstractEventDispatcher::instance(),
                                                           &QAbstractEventDispatcher::awake, &loop, serve);
    QTimer tick;
    tick.setInterval(15);
    QObject::connect(&tick, &QTimer::timeout, &loop, serve);
    tick.start();
    if (!calls.finished()) loop.exec();
    QObject::disconnect(awake);
    tick.stop();
    worker.join();
    showProgress();
    if (failure) std::rethrow_exception(failure);
}

void UiGenerationWindows::runLayoutEditor(LayoutEditor& editor) {
    TForm5 form(editor, errors_, parent_);
    form.exec();
}

} // namespace pictora::ui
