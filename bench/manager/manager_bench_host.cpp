// TrevalonManager with a probe on its window thread, for the manager benchmark (run.sh): a 10 ms
// timer whose lateness tells how long the window thread was held up. When the program ends the
// figures are written to the file named by TREVALON_STALL_REPORT as one line of key=value pairs:
// "probes=N p99_ms=X max_ms=Y", when the worst lateness came (max_at_s, seconds after the start),
// how many probes were over 30 ms late and why (starved, busy, held: see WriteReport), the ten
// latest (late=<s>@<ms>:ran<ms>:queued<ms>,...,
// with the window thread's time on a core and waiting for one since the probe before) and, with
// saves asked for, how many went through and how long each step held the window thread.
//
// Two operations can be asked for, to see whether they hold up the window:
//   TREVALON_HOUSEKEEPING_SECONDS  the engine's housekeeping interval instead of an hour;
//   TREVALON_OPTIONS_SAVES         seconds after the start ("25,35,45") at which "General" is
//                                  opened from the main window's menu, a field is changed, Apply is
//                                  clicked and the dialog is closed with Escape, as a person does,
//                                  half a second apart.

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iomanip>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "manager/main_window/main_window.h"
#include "manager/program/end_request.h"
#include "manager/program/manager_program.h"
#include "platform/termination_signals.h"

namespace {

constexpr int kProbeMilliseconds = 10;
constexpr double kLateMilliseconds = 30;
constexpr std::size_t kLatestShown = 10;
constexpr int kStepMilliseconds = 500;

struct Lateness {
    double atSeconds = 0;
    double milliseconds = 0;
    // What the window thread did meanwhile, as the kernel counts it: ran on a core, or was ready
    // but waited for one. A late probe that is neither was held by a wait of the thread's own.
    double ranMilliseconds = 0;
    double queuedMilliseconds = 0;
};

// The calling thread's time on a core and time ready in the run queue, in milliseconds.
struct ThreadTimes {
    double ran = 0;
    double queued = 0;
};

ThreadTimes CurrentThreadTimes() {
    static const std::string path = "/proc/self/task/" + std::to_string(gettid()) + "/schedstat";
    std::ifstream schedstat(path);
    unsigned long long ran = 0;
    unsigned long long queued = 0;
    schedstat >> ran >> queued;
    return {ran / 1e6, queued / 1e6};
}

std::vector<double> SecondsList(const char* text) {
    std::vector<double> seconds;
    std::stringstream list(text);
    std::string item;
    while (std::getline(list, item, ',')) {
        if (!item.empty()) {
            seconds.push_back(std::stod(item));
        }
    }
    return seconds;
}

QWidget* VisibleTopLevel(const char* objectName) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->objectName() == objectName) {
            return widget;
        }
    }
    return nullptr;
}

trevalon::MainWindow* FindMainWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = dynamic_cast<trevalon::MainWindow*>(widget); window != nullptr) {
            return window;
        }
    }
    return nullptr;
}

void PressKey(QWidget& widget, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(&widget, &release);
}

// The Options saves, each in four steps a person makes: open "General" from the menu, step the
// system log's housekeeping days on by one with the arrow key (entering the field wakes Apply),
// click Apply, press Escape. Each step is timed; a step that finds the window not as it should
// be marks that save as failed.
class OptionsSaves {
  public:
    OptionsSaves(const QElapsedTimer& sinceStart, const std::vector<double>& atSeconds)
        : sinceStart_(sinceStart), asked_(static_cast<int>(atSeconds.size())) {
        steps_ << std::fixed << std::setprecision(1);
        for (const double at : atSeconds) {
            const int start = static_cast<int>(at * 1000);
            Step(start, "open", [this] {
                failing_ = false;
                trevalon::MainWindow* window = FindMainWindow();
                QAction* general = window != nullptr ? window->Menus().general : nullptr;
                if (general == nullptr || !general->isEnabled()) {
                    return false;
                }
                general->trigger();
                return VisibleTopLevel("OptionsDialog") != nullptr;
            });
            Step(start + kStepMilliseconds, "change", [] {
                QWidget* dialog = VisibleTopLevel("OptionsDialog");
                auto* days = dialog != nullptr ? dialog->findChild<QComboBox*>("systemLogHouseKeep")
                                               : nullptr;
                if (days == nullptr) {
                    return false;
                }
                dialog->activateWindow();
                days->setFocus(Qt::TabFocusReason);
                PressKey(*days,
                         days->currentIndex() + 1 < days->count() ? Qt::Key_Down : Qt::Key_Up);
                return true;
            });
            Step(start + 2 * kStepMilliseconds, "apply", [] {
                QWidget* dialog = VisibleTopLevel("OptionsDialog");
                auto* apply =
                    dialog != nullptr ? dialog->findChild<QAbstractButton*>("apply") : nullptr;
                if (apply == nullptr || !apply->isEnabled()) {
                    return false;
                }
                apply->click();
                // A save that went through puts Apply to sleep again.
                return !apply->isEnabled();
            });
            Step(start + 3 * kStepMilliseconds, "close", [this] {
                QWidget* dialog = VisibleTopLevel("OptionsDialog");
                if (dialog == nullptr) {
                    return false;
                }
                QWidget* focus = QApplication::focusWidget();
                PressKey(focus != nullptr ? *focus : *dialog, Qt::Key_Escape);
                trevalon::MainWindow* window = FindMainWindow();
                const bool done = VisibleTopLevel("OptionsDialog") == nullptr &&
                                  window != nullptr && window->Menus().general->isEnabled();
                if (done && !failing_) {
                    ++saved_;
                }
                return done;
            });
        }
    }

    // "saves=S/A steps=<name>@<s>:<ms>[!],..." where ! marks a step that failed.
    std::string Report() const {
        if (asked_ == 0) {
            return "";
        }
        std::ostringstream report;
        report << std::fixed << std::setprecision(1) << " saves=" << saved_ << "/" << asked_
               << " steps=" << steps_.str();
        return report.str();
    }

  private:
    void Step(int atMilliseconds, const char* name, std::function<bool()> step) {
        QTimer::singleShot(atMilliseconds, Qt::PreciseTimer, qApp, [this, name, step] {
            const double at = sinceStart_.nsecsElapsed() / 1e9;
            QElapsedTimer held;
            held.start();
            const bool done = step();
            failing_ = failing_ || !done;
            if (steps_.tellp() > 0) {
                steps_ << ",";
            }
            steps_ << name << "@" << at << ":" << held.nsecsElapsed() / 1e6 << (done ? "" : "!");
        });
    }

    const QElapsedTimer& sinceStart_;
    int asked_ = 0;
    int saved_ = 0;
    bool failing_ = false;
    std::ostringstream steps_;
};

void WriteReport(const std::vector<Lateness>& probes, const std::string& saves, const char* path) {
    std::ofstream report(path);
    report << std::fixed << std::setprecision(1);
    if (probes.empty()) {
        report << "probes=0" << saves << "\n";
        return;
    }
    std::vector<double> lateness;
    for (const Lateness& probe : probes) {
        lateness.push_back(probe.milliseconds);
    }
    std::sort(lateness.begin(), lateness.end());
    std::vector<Lateness> latest = probes;
    std::sort(latest.begin(), latest.end(),
              [](const Lateness& a, const Lateness& b) { return a.milliseconds > b.milliseconds; });
    latest.resize(std::min(latest.size(), kLatestShown));
    // Each probe over 30 ms late by what mostly filled its lateness: waiting for a core
    // (starved), work on the window thread (busy), or neither, a wait of the thread's own (held).
    int starved = 0;
    int busy = 0;
    int held = 0;
    for (const Lateness& probe : probes) {
        if (probe.milliseconds <= kLateMilliseconds) {
            continue;
        }
        if (probe.queuedMilliseconds >= probe.milliseconds / 2) {
            ++starved;
        } else if (probe.ranMilliseconds >= probe.milliseconds / 2) {
            ++busy;
        } else {
            ++held;
        }
    }
    report << "probes=" << lateness.size() << " p99_ms=" << lateness[lateness.size() * 99 / 100]
           << " max_ms=" << lateness.back() << " max_at_s=" << latest.front().atSeconds
           << " over_30ms=" << starved + busy + held << " starved=" << starved << " busy=" << busy
           << " held=" << held << " late=";
    for (std::size_t i = 0; i < latest.size(); ++i) {
        report << (i > 0 ? "," : "") << latest[i].atSeconds << "@" << latest[i].milliseconds
               << ":ran" << latest[i].ranMilliseconds << ":queued" << latest[i].queuedMilliseconds;
    }
    report << saves << "\n";
}

}  // namespace

int main(int argc, char** argv) {
    QElapsedTimer sinceStart;
    sinceStart.start();
    trevalon::EndRequest end;
    const trevalon::platform::TerminationSignals termination([&end] { end.Request(); });
    QApplication application(argc, argv);
    QApplication::setApplicationName("Trevalon");

    std::vector<Lateness> probes;
    QElapsedTimer clock;
    ThreadTimes before;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const ThreadTimes now = CurrentThreadTimes();
        if (clock.isValid()) {
            probes.push_back({sinceStart.nsecsElapsed() / 1e9,
                              std::max(0.0, clock.nsecsElapsed() / 1e6 - kProbeMilliseconds),
                              now.ran - before.ran, now.queued - before.queued});
        }
        before = now;
        clock.start();
    });
    probe.start(kProbeMilliseconds);

    trevalon::EngineTimings timings;
    if (const char* seconds = std::getenv("TREVALON_HOUSEKEEPING_SECONDS"); seconds != nullptr) {
        timings.houseKeeping = std::chrono::milliseconds(std::atoi(seconds) * 1000);
    }
    const char* saveTimes = std::getenv("TREVALON_OPTIONS_SAVES");
    const OptionsSaves saves(sinceStart, SecondsList(saveTimes != nullptr ? saveTimes : ""));

    const int status = trevalon::RunManager(application, end, timings);
    if (const char* path = std::getenv("TREVALON_STALL_REPORT"); path != nullptr) {
        WriteReport(probes, saves.Report(), path);
    }
    return status;
}
