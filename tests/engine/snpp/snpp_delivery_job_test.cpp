/*
 * Tests SnppDeliveryJob against a ScriptedLineServer that plays a paging gateway line by line and
 * records every line the job writes. A job is built from AlarmMethodSettings, a pager ID and a
 * text, and Execute runs the whole exchange: greeting, PAGE, MESS, SEND, then QUIT. The tests
 * compare the transcript and ResultDetail. Failures while connecting or reading the greeting are
 * reported as "[host:port SNPP Alarm Connection Error:reason]", and failures later in the page as
 * "[SNPP Alarm Sent Error:reason]" with no host. The last two tests go through the factory that
 * RegisterSnppDelivery adds, which makes the text a single line before the job sends it.
 */
#include "engine/snpp/snpp_delivery_job.h"

#include <future>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/alarms/delivery_factories.h"
#include "engine/snpp/snpp_delivery.h"
#include "tests/support/scripted_line_server.h"

namespace trevalon {
namespace {

using testing::RefusingPort;
using testing::ScriptedConnection;
using testing::ScriptedLineServer;
using testing::SilentListener;

// One line with no line break, so the job accepts it as it stands.
const std::string kText = "10.1.2.3 Local Use Four Warning disk full";

// The connect timeout is always 2000 ms here; the read timeout defaults to 2000 and is cut to 200
// or 300 ms by the timeout tests.
AlarmMethodSettings Gateway(int port, int readTimeout = 2000) {
    AlarmMethodSettings settings;
    settings.enable = true;
    settings.ip = "127.0.0.1";
    settings.port = port;
    settings.timeout = 2000;
    settings.readTimeout = readTimeout;
    return settings;
}

// Runs the page to its end before returning, so callers read the transcript and results right
// away.
std::unique_ptr<SnppDeliveryJob> RunPage(const AlarmMethodSettings& settings,
                                         const std::string& pagerId = "5551234",
                                         const std::string& text = kText) {
    auto job = std::make_unique<SnppDeliveryJob>(settings, pagerId, text);
    job->Execute();
    return job;
}

// The opening of every connection error detail for a local gateway port.
std::string Where(int port) {
    return "[127.0.0.1:" + std::to_string(port);
}

// A gateway that greets, takes the page and says goodbye.
void Cooperative(ScriptedConnection& connection) {
    // The greeting goes out first; the four answers match PAGE, MESS, SEND and QUIT in that order.
    connection.Reply("220 SNPP Gateway Ready");
    connection.Answer("250 Pager ID Accepted");
    connection.Answer("250 Message OK");
    connection.Answer("250 Message Sent Successfully");
    connection.Answer("221 OK, Goodbye");
    connection.WaitForClose();
}

TEST(SnppDeliveryJobTest, PageIsSentAsPageMessSendAndQuit) {
    ScriptedLineServer gateway(Cooperative);
    const auto job = RunPage(Gateway(gateway.Port()));

    // Each command ends with CR LF, and QUIT follows a successful SEND.
    EXPECT_EQ(gateway.Transcript(), "PAGE 5551234\r\nMESS " + kText + "\r\nSEND\r\nQUIT\r\n");
    EXPECT_TRUE(job->Succeeded());
    EXPECT_EQ(job->ResultText(), "Sent");
    EXPECT_EQ(job->ResultDetail(), "[SNPP Alarm Sent Succeed]");
}

TEST(SnppDeliveryJobTest, RefusedPagerIdStopsThePageButStillQuits) {
    // The gateway refuses the pager ID with code 550.
    ScriptedLineServer gateway([](ScriptedConnection& connection) {
        connection.Reply("220 SNPP Gateway Ready");
        connection.Answer("550 Error, Invalid Pager ID");
        connection.Answer("221 OK, Goodbye");
        connection.WaitForClose();
    });
    const auto job = RunPage(Gateway(gateway.Port()));

    // After the refusal, MESS and SEND are skipped but QUIT is still sent.
    EXPECT_EQ(gateway.Transcript(), "PAGE 5551234\r\nQUIT\r\n");
    EXPECT_FALSE(job->Succeeded());
    EXPECT_EQ(job->ResultText(), "Error");
    // The reason is the reply text without its code.
    EXPECT_EQ(job->ResultDetail(), "[SNPP Alarm Sent Error:Error, Invalid Pager ID]");
    // FailureLine wraps the detail in the log form, ending with a space.
    EXPECT_EQ(job->FailureLine(),
              "Alarming Message - SNPP : error [SNPP Alarm Sent Error:Error, Invalid Pager ID] ");
}

TEST(SnppDeliveryJobTest, RefusedMessageAndRefusedSendEndThePageThere) {
    ScriptedLineServer refusesMess([](ScriptedConnection& connection) {
        connection.Reply("220 SNPP Gateway Ready");
        connection.Answer("250 Pager ID Accepted");
        connection.Answer("554 Message too long");
        connection.Answer("221 OK, Goodbye");
        connection.WaitForClose();
    });
    const auto mess = RunPage(Gateway(refusesMess.Port()));
    EXPECT_EQ(refusesMess.Transcript(), "PAGE 5551234\r\nMESS " + kText + "\r\nQUIT\r\n");
    EXPECT_EQ(mess->ResultDetail(), "[SNPP Alarm Sent Error:Message too long]");

    ScriptedLineServer refusesSend([](ScriptedConnection& connection) {
        connection.Reply("220 SNPP Gateway Ready");
        connection.Answer("250 Pager ID Accepted");
        connection.Answer("250 Message OK");
        // The reply's extra spaces are trimmed, leaving "Pager queue full".
        connection.Answer("554   Pager queue full   ");
        connection.Answer("221 OK, Goodbye");
        connection.WaitForClose();
    });
    const auto send = RunPage(Gateway(refusesSend.Port()));
    EXPECT_EQ(refusesSend.Transcript(), "PAGE 5551234\r\nMESS " + kText + "\r\nSEND\r\nQUIT\r\n");
    EXPECT_EQ(send->ResultDetail(), "[SNPP Alarm Sent Error:Pager queue full]");
}

TEST(SnppDeliveryJobTest, MultiLineTextsAreRefusedBeforeAnythingIsSent) {
    // A lone LF, a lone CR and CR LF followed by extra commands are all refused.
    for (const std::string& text :
         {kText + "\nsecond line", kText + "\rsecond line", kText + "\r\nPAGE 666\r\nSEND"}) {
        // The gateway only greets and answers the QUIT.
        ScriptedLineServer gateway([](ScriptedConnection& connection) {
            connection.Reply("220 SNPP Gateway Ready");
            connection.Answer("221 OK, Goodbye");
            connection.WaitForClose();
        });
        const auto job = RunPage(Gateway(gateway.Port()), "5551234", text);

        // Not even PAGE goes out: the text is checked before the pager ID is sent.
        EXPECT_EQ(gateway.Transcript(), "QUIT\r\n");
        EXPECT_EQ(job->ResultDetail(),
                  "[SNPP Alarm Sent Error:TIdSNPP Mess command only supports single line "
                  "Messages.]");
    }
}

TEST(SnppDeliveryJobTest, PagerIdWithLineBreakCannotInjectCommands) {
    ScriptedLineServer gateway([](ScriptedConnection& connection) {
        connection.Reply("220 SNPP Gateway Ready");
        connection.Answer("221 OK, Goodbye");
        connection.WaitForClose();
    });
    const auto job = RunPage(Gateway(gateway.Port()), "5551234\r\nPAGE 666");

    // The pager ID is checked before PAGE, so neither of its lines reaches the gateway.
    EXPECT_EQ(gateway.Transcript(), "QUIT\r\n");
    EXPECT_EQ(job->ResultDetail(), "[SNPP Alarm Sent Error:The pager ID contains a line break.]");
}

// Code 421 is not a success code, so the greeting itself is refused.
TEST(SnppDeliveryJobTest, RefusedGreetingIsAConnectionErrorWithTheGreetingsText) {
    ScriptedLineServer gateway([](ScriptedConnection& connection) {
        connection.Reply("421 Too busy, try later");
        connection.Answer("221 OK, Goodbye");
        connection.WaitForClose();
    });
    const auto job = RunPage(Gateway(gateway.Port()));

    // The job still sends QUIT after a refused greeting.
    EXPECT_EQ(gateway.Transcript(), "QUIT\r\n");
    EXPECT_FALSE(job->Succeeded());
    EXPECT_EQ(job->ResultDetail(),
              Where(gateway.Port()) + " SNPP Alarm Connection Error:Too busy, try later]");
}

TEST(SnppDeliveryJobTest, GatewayThatNeverAnswersEndsInsideTheReadTimeOut) {
    ScriptedLineServer silentGreeting(
        [](ScriptedConnection& connection) { connection.WaitForClose(); });
    // With a 200 ms read timeout the wait for a greeting ends; nothing is written, not even QUIT.
    const auto greeting = RunPage(Gateway(silentGreeting.Port(), 200));
    EXPECT_EQ(silentGreeting.Transcript(), "");
    EXPECT_EQ(greeting->ResultDetail(),
              Where(silentGreeting.Port()) + " SNPP Alarm Connection Error:Read timed out.]");

    ScriptedLineServer silentPage([](ScriptedConnection& connection) {
        connection.Reply("220 SNPP Gateway Ready");
        connection.WaitForClose();
    });
    // The gateway greets but never answers PAGE.
    const auto page = RunPage(Gateway(silentPage.Port(), 200));
    // A reply that never came leaves the stream out of step; no QUIT follows it.
    EXPECT_EQ(silentPage.Transcript(), "PAGE 5551234\r\n");
    // This read fails after the greeting, so it is a send error without the host.
    EXPECT_EQ(page->ResultDetail(), "[SNPP Alarm Sent Error:Read timed out.]");
}

TEST(SnppDeliveryJobTest, HugeOrEndlessRepliesEndTheJob) {
    ScriptedLineServer hugeGreeting([](ScriptedConnection& connection) {
        // One line of 4 + 1,048,576 bytes, larger than the job accepts as a line.
        connection.Send("220 " + std::string(1 << 20, 'x'));
        connection.WaitForClose();
    });
    const auto greeting = RunPage(Gateway(hugeGreeting.Port()));
    EXPECT_EQ(
        greeting->ResultDetail(),
        Where(hugeGreeting.Port()) + " SNPP Alarm Connection Error:Max line length exceeded.]");

    ScriptedLineServer endless([](ScriptedConnection& connection) {
        connection.Reply("220 SNPP Gateway Ready");
        connection.ReadLine();
        std::string lines;
        // 1000 continuation lines ("250-" with a dash) that never end in a final line.
        for (int index = 0; index < 1000; ++index) {
            lines += "250-still going\r\n";
        }
        connection.Send(lines);
        connection.WaitForClose();
    });
    const auto page = RunPage(Gateway(endless.Port()));
    EXPECT_EQ(page->ResultDetail(), "[SNPP Alarm Sent Error:Reply has too many lines.]");
}

TEST(SnppDeliveryJobTest, GatewayThatStopsReadingEndsTheJobInsideTheTimeOut) {
    // Lets the test release the gateway's handler once the job has ended; the handler waits at
    // most kPeerPatience.
    std::promise<void> jobEnded;
    ScriptedLineServer gateway(
        [ended = jobEnded.get_future().share()](ScriptedConnection& connection) {
            connection.Reply("220 SNPP Gateway Ready");
            connection.Answer("250 Pager ID Accepted");
            // Takes nothing more while the job runs.
            ended.wait_for(ScriptedConnection::kPeerPatience);
        });
    // Far more than the loopback buffers hold, so sending has to wait for the gateway.
    const auto job = RunPage(Gateway(gateway.Port(), 300), "5551234", std::string(16 << 20, 'x'));
    // Releases the handler so the gateway can close.
    jobEnded.set_value();

    // The 16,777,216-byte text stalls once the gateway stops reading, and the job gives up with a
    // write timeout.
    EXPECT_EQ(job->ResultDetail(), "[SNPP Alarm Sent Error:Write timed out.]");
}

TEST(SnppDeliveryJobTest, GatewayClosingMidReplyOrSendingGarbageFailsTheJob) {
    ScriptedLineServer closing([](ScriptedConnection& connection) {
        connection.Reply("220 SNPP Gateway Ready");
        connection.ReadLine();
        // A partial reply, after which the handler returns and the connection closes.
        connection.Send("250 Pager");
    });
    const auto closed = RunPage(Gateway(closing.Port()));
    EXPECT_EQ(closed->ResultDetail(), "[SNPP Alarm Sent Error:Connection Closed Gracefully.]");

    ScriptedLineServer garbage([](ScriptedConnection& connection) {
        // A greeting without a numeric code is refused as malformed, as a connection error.
        connection.Reply("hello there");
        connection.WaitForClose();
    });
    const auto greeting = RunPage(Gateway(garbage.Port()));
    EXPECT_EQ(greeting->ResultDetail(),
              Where(garbage.Port()) + " SNPP Alarm Connection Error:Malformed reply.]");
}

TEST(SnppDeliveryJobTest, ControlCharactersInAReplyCannotForgeLogLines) {
    ScriptedLineServer gateway([](ScriptedConnection& connection) {
        connection.Reply("220 SNPP Gateway Ready");
        // The reply carries a carriage return and an escape character.
        connection.Answer("550 bad\rERROR forged\x1b[0m");
        connection.Answer("221 OK, Goodbye");
        connection.WaitForClose();
    });
    const auto job = RunPage(Gateway(gateway.Port()));

    // Both control characters become spaces before the reason is stored.
    EXPECT_EQ(job->ResultDetail(), "[SNPP Alarm Sent Error:bad ERROR forged [0m]");
}

TEST(SnppDeliveryJobTest, ConnectionFailuresGiveTheirFixedReasons) {
    // An empty host gives ERR10001, and the detail starts with an empty host, "[:7777".
    AlarmMethodSettings noHost = Gateway(7777);
    noHost.ip.clear();
    EXPECT_EQ(RunPage(noHost)->ResultDetail(),
              "[:7777 SNPP Alarm Connection Error:ERR10001 Host/IP required]");

    // Port 0 counts as no port and gives ERR10002.
    EXPECT_EQ(RunPage(Gateway(0))->ResultDetail(),
              "[127.0.0.1:0 SNPP Alarm Connection Error:ERR10002 Port required]");

    // A refused connection is reported as ERR10003.
    RefusingPort refusing;
    const auto refused = RunPage(Gateway(refusing.Port()));
    EXPECT_FALSE(refused->Succeeded());
    EXPECT_EQ(refused->ResultText(), "Error");
    EXPECT_EQ(refused->ResultDetail(),
              Where(refusing.Port()) + " SNPP Alarm Connection Error:ERR10003 Invalid Host/IP]");

    // A listener that never answers, with a 200 ms connect timeout, ends as ERR10004.
    SilentListener silent;
    AlarmMethodSettings slowConnect = Gateway(silent.Port());
    slowConnect.timeout = 200;
    EXPECT_EQ(RunPage(slowConnect)->ResultDetail(),
              Where(silent.Port()) + " SNPP Alarm Connection Error:ERR10004 Invalid Port]");

    // Port 70000 is beyond 65535 and gives ERR10004 as well.
    EXPECT_EQ(RunPage(Gateway(70000))->ResultDetail(),
              "[127.0.0.1:70000 SNPP Alarm Connection Error:ERR10004 Invalid Port]");
}

TEST(SnppDeliveryJobTest, TimeOutsBelowTheirMinimumBecomeFiveSeconds) {
    AlarmMethodSettings settings = Gateway(7777);
    // Both timeouts at 0 become 5000 ms.
    settings.timeout = 0;
    settings.readTimeout = 0;
    const SnppDeliveryJob zero(settings, "1", "text");
    EXPECT_EQ(zero.ConnectTimeout(), std::chrono::milliseconds(5000));
    EXPECT_EQ(zero.ReadTimeout(), std::chrono::milliseconds(5000));

    // A connect timeout of 1 ms is kept as given, while a read timeout of -3 becomes 5000 ms.
    settings.timeout = 1;
    settings.readTimeout = -3;
    const SnppDeliveryJob small(settings, "1", "text");
    EXPECT_EQ(small.ConnectTimeout(), std::chrono::milliseconds(1));
    EXPECT_EQ(small.ReadTimeout(), std::chrono::milliseconds(5000));
}

TEST(SnppDeliveryJobTest, FactoryBuildsAPageForTheJobsPagerId) {
    DeliveryFactories factories;
    // Registration adds the SNPP builder to the factories, so Find returns it.
    RegisterSnppDelivery(factories);
    ASSERT_NE(factories.Find(AlarmMethodKind::kSnpp), nullptr);

    ScriptedLineServer gateway(Cooperative);
    AlarmJob job;
    job.method = AlarmMethodKind::kSnpp;
    // The alarm job's recipient becomes the pager ID.
    job.recipient = "5551234";
    job.text = kText;
    std::unique_ptr<DeliveryWorkItem> item = (*factories.Find(AlarmMethodKind::kSnpp))(
        job, Gateway(gateway.Port()), ConfigurationSnapshot{});
    // The factory builds an SnppDeliveryJob without running it.
    ASSERT_NE(dynamic_cast<SnppDeliveryJob*>(item.get()), nullptr);
    // Before Execute the item reports success, "Sent" and an empty detail.
    EXPECT_TRUE(item->Succeeded());
    EXPECT_EQ(item->ResultText(), "Sent");
    EXPECT_EQ(item->ResultDetail(), "");

    // The test starts the page itself, and the transcript then shows the full exchange.
    static_cast<SnppDeliveryJob&>(*item).Execute();
    EXPECT_EQ(gateway.Transcript(), "PAGE 5551234\r\nMESS " + kText + "\r\nSEND\r\nQUIT\r\n");
    EXPECT_EQ(item->ResultDetail(), "[SNPP Alarm Sent Succeed]");
}

TEST(SnppDeliveryJobTest, FactoryPagesLineFramedAndMultiLineTextsOnOneLine) {
    DeliveryFactories factories;
    RegisterSnppDelivery(factories);
    // Each case pairs the alarm text with what MESS must carry after the factory has rewritten it.
    const struct {
        std::string text;
        std::string sent;
    } cases[] = {
        {kText + "\n", kText},
        {kText + "\r\n\r\n", kText},
        {kText + "\r\nPAGE 666\r\nSEND", kText + "  PAGE 666  SEND"},
        {std::string("a\0b\x1b[2Jc\td", 10), "a b [2Jc\td"},
    };
    // Trailing line breaks are dropped, inner CR LF pairs become two spaces, NUL and escape become
    // single spaces, and the tab is kept.
    for (const auto& [text, sent] : cases) {
        ScriptedLineServer gateway(Cooperative);
        // No method is set on this job; the builder Find returns for kSnpp is called directly.
        AlarmJob job;
        job.recipient = "5551234";
        job.text = text;
        std::unique_ptr<DeliveryWorkItem> item = (*factories.Find(AlarmMethodKind::kSnpp))(
            job, Gateway(gateway.Port()), ConfigurationSnapshot{});
        static_cast<SnppDeliveryJob&>(*item).Execute();
        // The rewritten text passes the job's single-line check, so every case is paged in full.
        EXPECT_EQ(gateway.Transcript(), "PAGE 5551234\r\nMESS " + sent + "\r\nSEND\r\nQUIT\r\n");
        EXPECT_EQ(item->ResultDetail(), "[SNPP Alarm Sent Succeed]");
    }
}

}  // namespace
}  // namespace trevalon
