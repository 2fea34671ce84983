#include "manager/program/service_jobs.h"

#include <QStatusBar>

#include <filesystem>

#include <gtest/gtest.h>

#include "manager/main_window/main_window.h"
#include "manager/main_window/qt_owner_loop.h"
#include "tests/engine/database/test_database_server.h"
#include "tests/manager/gui_test_support.h"
#include "tests/support/temp_installation.h"

namespace trevalon {
namespace {

// Against a systemctl that records its arguments and refuses the stop as polkit would: the
// refusal before the window is one log line and shows once the window is there, a removal says
// so, a unit already gone is not removed again, and the start at the end is waited for.
TEST(ServiceJobs, RefusalsAreLoggedAndShownAndChangesAreSaid) {
    testing::GuiApplication();
    testing::TempInstallation installation;
    const std::string units = installation.AppPath() + "/units";
    const std::string systemctl = installation.AppPath() + "/systemctl";
    const std::string calls = installation.AppPath() + "/calls";
    std::filesystem::create_directory(units);
    testing::WriteWholeFile(units + "/trevalon.service", "[Unit]\n");
    testing::WriteWholeFile(systemctl, "#!/bin/sh\necho \"$@\" >> " + calls +
                                           "\nif [ \"$2\" = stop ]; then echo \"Interactive "
                                           "authentication required.\" >&2; exit 1; fi\n");
    std::filesystem::permissions(systemctl, std::filesystem::perms::owner_all);
    const std::string refusal = "Service stop failed: Interactive authentication required.";
    {
        ServiceJobs jobs(platform::ServiceControl(units, systemctl));
        bool stopped = false;
        jobs.StopService([&stopped] { stopped = true; });
        ASSERT_TRUE(testing::ProcessUntil([&] { return stopped; }));
        QtOwnerLoop loop;
        SyslogEngine engine(loop, installation.Settings(), PipelineVariant::Manager());
        MainWindow window(engine);
        jobs.ShowIn(window);
        EXPECT_EQ(window.statusBar()->currentMessage().toStdString(), refusal);
        jobs.RegisterService(installation.Settings(), false);
        jobs.RegisterService(installation.Settings(), false);
        EXPECT_TRUE(testing::ProcessUntil([&] {
            return window.statusBar()->currentMessage() == "The service has been removed.";
        }));
        jobs.StartService();
    }
    EXPECT_EQ(testing::ReadWholeFile(calls),
              "--no-ask-password stop trevalon.service\n"
              "--no-ask-password disable trevalon.service\n"
              "--no-ask-password daemon-reload\n"
              "--no-ask-password start trevalon.service\n");
    const std::string log = testing::DiagnosticLogText(installation);
    const std::size_t at = log.find(refusal + "\r\n");
    EXPECT_NE(at, std::string::npos) << log;
    EXPECT_EQ(log.find(refusal, at + 1), std::string::npos) << log;
}

}  // namespace
}  // namespace trevalon
