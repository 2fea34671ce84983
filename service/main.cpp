// TrevalonService: the syslog server without a user interface. Without switches it runs in the
// foreground until SIGTERM or SIGINT; SIGHUP loads the TLS certificate files again. "INSTALL"
// and "UNINSTALL" register or remove it as the systemd unit trevalon.service, run as the system
// user "trevalon".

#include <cstdio>
#include <exception>
#include <mutex>
#include <string>
#include <vector>

#include "engine/installation_check.h"
#include "foundation/app_paths.h"
#include "foundation/catalogue.h"
#include "foundation/diagnostic_log.h"
#include "foundation/event_loop.h"
#include "foundation/program_end.h"
#include "platform/service_control.h"
#include "platform/termination_signals.h"
#include "service/command_line.h"
#include "service/service_host.h"
#include "service/service_registration.h"

namespace {

using namespace trevalon;

// A start refused on purpose (missing folders or driver, credentials the server refuses) ends
// with a status of its own, which the unit keeps systemd from restarting on; anything else a
// restart may cure, such as a database server that is not up yet.
constexpr int kRefused = platform::ServiceControl::kRefusedStartExitStatus;
constexpr int kFailed = 1;

// Under systemd standard error goes to the journal: the one place that tells an operator why the
// service ended when its own log cannot be written. Said once, however often the end is asked.
void TellJournal(std::string_view why) {
    static std::once_flag told;
    std::call_once(told, [why] {
        std::fprintf(stderr, "TrevalonService ends: %.*s\n", static_cast<int>(why.size()),
                     why.data());
    });
}

int Run(const ServiceCommandLine& line) {
    EventLoop loop;
    // Set and read on the loop's thread only; a reload before the service runs finds none.
    ServiceHost* running = nullptr;
    platform::TerminationSignals signals([&loop] { loop.Stop(); },
                                         [&loop, &running] {
                                             loop.Post([&running] {
                                                 if (running != nullptr) {
                                                     running->Engine().ReloadCertificates();
                                                 }
                                             });
                                         });
    SetProgramEndHandler([&loop](std::string_view reason) {
        TellJournal(reason);
        loop.Stop();
    });
    loop.SetErrorHandler([](std::exception_ptr error) { LogUnhandledError(error); });

    EngineSettings settings;
    settings.AppPath = FindAppPath();
    const InstallationState installation = PrepareInstallation(settings);
    if (installation == InstallationState::kNoLogFolder) {
        TellJournal(std::string(catalogue::kSystemLogDirectoryNotFound) + " : " +
                    InstallationFolder(settings.AppPath, "log"));
    }
    if (installation != InstallationState::kReady) {
        return kRefused;
    }

    ServiceHost service(loop, settings);
    if (!service.Prepare()) {
        return service.Engine().CredentialsRefused() ? kRefused : kFailed;
    }
    if (ProgramEndRequested()) {
        return kFailed;
    }
    if (line.install || line.uninstall) {
        return RegisterService(line, *service.Engine().Settings());
    }
    service.AnnounceStart();
    running = &service;
    loop.Run();
    running = nullptr;
    service.AnnounceStop();
    service.Shutdown();
    if (!ProgramEndRequested()) {
        return 0;
    }
    // The account may have been refused only once the server answered, after a start without it.
    return service.Engine().CredentialsRefused() ? kRefused : kFailed;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return Run(ParseServiceCommandLine(arguments));
}
