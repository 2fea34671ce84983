/*
 * Checks the job that forwards a received syslog message to a UDP target. The fixture builds a job
 * from alarm settings aimed at a loopback receiver, runs it, and each test compares the one
 * datagram received with the expected text. Each datagram is "<PRI>", then a timestamp from the
 * fixed clock, the local address and the forwarded text. The helpers for the text and the
 * timestamp are also called directly. A job with an unusable host or port must report its reason
 * instead of sending.
 */
#include "engine/syslog_forward/syslog_forward_delivery_job.h"

#include <stdexcept>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "engine/syslog_forward/syslog_forward_datagram.h"
#include "foundation/engine_settings.h"
#include "tests/support/fixed_clock.h"
#include "tests/support/loopback_ports.h"
#include "tests/support/temp_installation.h"
#include "tests/support/udp_receiver.h"

namespace trevalon {
namespace {

using testing::FixedClock;
using testing::TempInstallation;
using testing::UdpReceiver;

// Sent as the host field of every datagram, right after the timestamp.
const std::string kLocalIp = "192.0.2.7";

class SyslogForwardDeliveryJobTest : public ::testing::Test {
  protected:
    // The forward of a message received from 10.1.2.3 with `content`.
    std::unique_ptr<SyslogForwardDeliveryJob> Forward(const std::string& facility,
                                                      const std::string& severity,
                                                      const std::string& content) {
        AlarmMethodSettings settings;
        settings.enable = true;
        settings.ip = "127.0.0.1";
        settings.port = receiver_.Port();
        auto job = MakeSyslogForwardDeliveryJob(
            settings, facility, severity, "10.1.2.3 " + facility + " " + severity + " " + content,
            kLocalIp);
        job->Execute();
        return job;
    }

    TempInstallation installation_;
    // Every expected timestamp below comes from this time, rendered as "Mar  5 07:04:09", until a
    // test sets another.
    FixedClock clock_{LocalTime{2024, 3, 5, 7, 4, 9, 2}};
    UdpReceiver receiver_;
};

void ExpectSent(const SyslogForwardDeliveryJob& job) {
    EXPECT_TRUE(job.Succeeded()) << job.ResultDetail();
    EXPECT_EQ(job.ResultText(), "Sent");
    EXPECT_EQ(job.ResultDetail(), "[SysLog Alarm Sent Succeed]");
}

TEST_F(SyslogForwardDeliveryJobTest, TextWithoutColonIsForwardedAsItIs) {
    ExpectSent(*Forward("Local Use Four", "Warning", "disk full"));
    EXPECT_EQ(receiver_.Receive(),
              "<164>Mar  5 07:04:09 192.0.2.7 10.1.2.3 Local Use Four Warning disk full");
    // The datagram must come from a port of its own, neither zero nor the receiver's port.
    EXPECT_NE(receiver_.SenderPort(), 0);
    EXPECT_NE(receiver_.SenderPort(), receiver_.Port());
}

TEST_F(SyslogForwardDeliveryJobTest, TextWithColonGetsOneInFront) {
    ExpectSent(*Forward("Local Use Four", "Warning", "sda: read error"));
    EXPECT_EQ(receiver_.Receive(),
              "<164>Mar  5 07:04:09 192.0.2.7 :10.1.2.3 Local Use Four Warning sda: read error");
    // A colon anywhere in the text puts one colon in front, unless the text already starts with
    // one; empty text stays empty.
    EXPECT_EQ(SyslogForwardText(":starts with a colon"), ":starts with a colon");
    EXPECT_EQ(SyslogForwardText("a:b:c"), ":a:b:c");
    EXPECT_EQ(SyslogForwardText(""), "");
}

TEST_F(SyslogForwardDeliveryJobTest, LineEndsAndControlCharactersBecomeSpacesOrGo) {
    for (const auto& [content, sent] :
         {std::pair<std::string, std::string>{"disk full\n", "disk full"},
          {"disk\r\nfull\r\n", "disk  full"},
          {std::string("a\0b\tc", 5), "a b\tc"}}) {
        // A trailing "\n" or "\r\n" is dropped, an inner CR and LF each become a space (hence two
        // spaces), NUL becomes a space and a tab is kept.
        ExpectSent(*Forward("Local Use Four", "Warning", content));
        EXPECT_EQ(receiver_.Receive(),
                  "<164>Mar  5 07:04:09 192.0.2.7 10.1.2.3 Local Use Four Warning " + sent);
    }
}

TEST_F(SyslogForwardDeliveryJobTest, PriComesFromTheWireCodesOfTheNames) {
    // UUCP is wire code 8 although it is declared after Clock Daemon One.
    ExpectSent(*Forward("UUCP", "Debug", "x"));
    // PRI is the facility code times 8 plus the severity code: UUCP Debug is 8*8+7 = 71, Clock
    // Daemon One Emergency 9*8+0 = 72, Local Use Seven Debug 23*8+7 = 191, and Local Use Four
    // Warning above 20*8+4 = 164.
    EXPECT_TRUE(receiver_.Receive().starts_with("<71>Mar  5 "));
    ExpectSent(*Forward("Clock Daemon One", "Emergency", "x"));
    EXPECT_TRUE(receiver_.Receive().starts_with("<72>Mar  5 "));
    ExpectSent(*Forward("Local Use Seven", "Debug", "x"));
    EXPECT_TRUE(receiver_.Receive().starts_with("<191>Mar  5 "));
    // Names the vocabulary does not know read as Kernel and Emergency.
    ExpectSent(*Forward("kernel", "Nonsense", "x"));
    // Both names fall back to code 0, so PRI is 0.
    EXPECT_TRUE(receiver_.Receive().starts_with("<0>Mar  5 "));
}

TEST_F(SyslogForwardDeliveryJobTest, TimestampPadsTheDayWithABlank) {
    clock_.Set(LocalTime{2024, 12, 25, 23, 59, 1, 3});
    ExpectSent(*Forward("Kernel", "Alert", "x"));
    EXPECT_EQ(receiver_.Receive(), "<1>Dec 25 23:59:01 192.0.2.7 10.1.2.3 Kernel Alert x");
    // The day is padded to two characters with a blank, not a zero, while hours, minutes and
    // seconds are zero padded.
    EXPECT_EQ(SyslogForwardTimestamp(LocalTime{2024, 1, 1, 0, 0, 0, 1}), "Jan  1 00:00:00");
    EXPECT_EQ(SyslogForwardTimestamp(LocalTime{2024, 9, 30, 12, 5, 7, 1}), "Sep 30 12:05:07");
}

TEST_F(SyslogForwardDeliveryJobTest, LongDatagramIsCutTo1024Bytes) {
    const std::string content(2000, 'z');
    ExpectSent(*Forward("Kernel", "Alert", content + "END"));
    const std::string head = "<1>Mar  5 07:04:09 192.0.2.7 10.1.2.3 Kernel Alert ";
    // The whole datagram, header included, is capped at 1024 bytes, so only 1024 minus the header
    // length of content survives and "END" is lost.
    EXPECT_EQ(receiver_.Receive(), head + content.substr(0, 1024 - head.size()));

    const std::string exact(1024 - head.size(), 'e');
    // A datagram of exactly 1024 bytes is sent whole.
    ExpectSent(*Forward("Kernel", "Alert", exact));
    EXPECT_EQ(receiver_.Receive(), head + exact);
}

TEST_F(SyslogForwardDeliveryJobTest, UnusableTargetsFailWithTheirReason) {
    const auto fails = [](std::string host, int port, const std::string& detail) {
        // Built directly from host, port and enum codes instead of from settings, so each bad
        // value reaches the job.
        SyslogForwardDeliveryJob job(std::move(host), port, sfKernel, slAlert, "text", kLocalIp);
        job.Execute();
        EXPECT_FALSE(job.Succeeded());
        EXPECT_EQ(job.ResultText(), "Error");
        EXPECT_EQ(job.ResultDetail(), detail);
    };
    fails("", 514, "[SysLog Alarm Sent Error:ERR10001 Host/IP required]");
    fails("127.0.0.1", 0, "[SysLog Alarm Sent Error:ERR10002 Port required]");
    // A port too large and a negative port share ERR10004, while port 0 has its own code.
    fails("127.0.0.1", 70000, "[SysLog Alarm Sent Error:ERR10004 Invalid Port]");
    fails("127.0.0.1", -1, "[SysLog Alarm Sent Error:ERR10004 Invalid Port]");
}

}  // namespace
}  // namespace trevalon
