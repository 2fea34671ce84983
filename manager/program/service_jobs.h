#pragma once

// The manager's systemctl calls on a thread of their own, so that the window never waits for
// them: a failure or time-out is one line in the diagnostic log and in the main window's status
// bar.

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <string>

#include "foundation/engine_settings.h"
#include "foundation/ordered_worker.h"
#include "platform/service_control.h"

namespace trevalon {

class MainWindow;

class ServiceJobs {
  public:
    // Made and destroyed on the window thread; the jobs run one after the other in the order
    // they were asked for.
    explicit ServiceJobs(platform::ServiceControl control = platform::ServiceControl());
    // Runs what is still queued, each call bounded by the control's time limit, then ends the
    // thread.
    ~ServiceJobs();
    ServiceJobs(const ServiceJobs&) = delete;
    ServiceJobs& operator=(const ServiceJobs&) = delete;

    // Where outcomes are shown from now on, for as long as `window` lives. A failure that came
    // before is shown there now.
    void ShowIn(MainWindow& window);

    // Stops a registered service so that this program receives in its place; `then` runs on the
    // window thread once the stop has ended or timed out.
    void StopService(std::function<void()> then);
    // Starts the service; the destructor waits for it.
    void StartService();
    // Registers (true) or removes (false) the unit of the installation of `settings`. An existing
    // unit stays as it is, a missing one is not removed; a change made says so in the status bar.
    void RegisterService(const EngineSettings& settings, bool install);

  private:
    struct Outcome {
        bool failed = false;
        std::string text;  // for the status bar; empty when nothing is to be said
    };
    using Job = std::function<Outcome()>;

    // `done` runs on the window thread after the job's outcome was shown.
    void Queue(Job job, std::function<void()> done = {});
    void Run(const Job& job, std::function<void()> done);
    void Show(const QString& text, bool failed);

    const platform::ServiceControl control_;
    // Lives on the window thread: outcomes are posted to it and dropped with it.
    QObject courier_;
    QPointer<MainWindow> window_;
    QString unshownFailure_;
    // Last: it runs what is still queued before the members the jobs use are gone.
    OrderedWorker worker_;
};

}  // namespace trevalon
