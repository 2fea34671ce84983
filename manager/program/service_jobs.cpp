/*
 * Runs service-control calls one after another on an OrderedWorker thread and brings each outcome
 * back to the window thread. Each public call queues a Job that returns an Outcome. Run catches
 * exceptions, flattens the text to one line, logs failures, and posts the display and any `done`
 * through courier_ as a queued call. Show writes to the window's status bar; with no window yet,
 * it keeps the latest failure in unshownFailure_ until ShowIn names one.
 */
#include "manager/program/service_jobs.h"

#include <algorithm>
#include <exception>

#include "engine/service_unit.h"
#include "foundation/app_paths.h"
#include "foundation/diagnostic_log.h"
#include "manager/main_window/main_window.h"

namespace trevalon {
namespace {

// systemctl may answer in several lines; the log and the status bar take one.
std::string OneLine(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

}  // namespace

ServiceJobs::ServiceJobs(platform::ServiceControl control) : control_(std::move(control)) {}

ServiceJobs::~ServiceJobs() = default;

void ServiceJobs::ShowIn(MainWindow& window) {
    window_ = &window;
    if (!unshownFailure_.isEmpty()) {
        window.SetStatus(unshownFailure_);
        unshownFailure_.clear();
    }
}

void ServiceJobs::StopService(std::function<void()> then) {
    Queue(
        [this] {
            if (!control_.Registered()) {
                // An unregistered service gives an empty outcome, so nothing is shown, but `then`
                // still runs.
                return Outcome{};
            }
            const std::string error = control_.Stop();
            return error.empty() ? Outcome{} : Outcome{true, "Service stop failed: " + error};
        },
        std::move(then));
}

void ServiceJobs::StartService() {
    Queue([this] {
        const std::string error = control_.Start();
        return error.empty() ? Outcome{} : Outcome{true, "Service start failed: " + error};
    });
}

void ServiceJobs::RegisterService(const EngineSettings& settings, bool install) {
    Queue([this, settings, install] {
        // Asked here, after the registrations queued before have run.
        if (install == control_.Registered()) {
            return Outcome{};
        }
        if (!install) {
            const std::string error = control_.Uninstall();
            return error.empty() ? Outcome{false, "The service has been removed."}
                                 : Outcome{true, "Service removal failed: " + error};
        }
        const std::string program = InstallationFolder(settings.AppPath, "bin") + "TrevalonService";
        const std::string error = control_.Install(UnitForInstallation(settings, program),
                                                   FilesTheServiceReads(settings, program));
        return error.empty() ? Outcome{false, "The service has been registered."}
                             : Outcome{true, "Service registration failed: " + error};
    });
}

void ServiceJobs::Queue(Job job, std::function<void()> done) {
    // The job and `done` are moved into the worker's task, which calls Run on the worker thread.
    worker_.Post([this, job = std::move(job), done = std::move(done)]() mutable {
        Run(job, std::move(done));
    });
}

void ServiceJobs::Run(const Job& job, std::function<void()> done) {
    Outcome outcome;
    try {
        outcome = job();
    } catch (const std::exception& error) {
        // Only std::exception is caught; its text then takes the same path as an error string
        // returned by the control.
        outcome = {true, std::string("Service control failed: ") + error.what()};
    }
    // Newlines become spaces, so "a\nb" is shown and logged as "a b".
    outcome.text = OneLine(std::move(outcome.text));
    if (outcome.failed) {
        WriteDiagnostic(outcome.text, kLevelError);
    }
    // The call is queued to courier_, which lives on the window thread, so window_ and
    // unshownFailure_ are touched only there.
    QMetaObject::invokeMethod(
        &courier_,
        [this, outcome, done = std::move(done)] {
            Show(QString::fromStdString(outcome.text), outcome.failed);
            if (done) {
                done();
            }
        },
        Qt::QueuedConnection);
}

void ServiceJobs::Show(const QString& text, bool failed) {
    // Empty text means there is nothing to report, as with the stop of an unregistered service.
    if (text.isEmpty()) {
        return;
    }
    if (window_ != nullptr) {
        window_->SetStatus(text);
    } else if (failed) {
        unshownFailure_ = text;
    }
}

}  // namespace trevalon
