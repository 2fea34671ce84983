#include <string>
#include <utility>
#include <vector>

#include "tests/engine/forwarding_engine.h"
#include "tests/engine/smpp/node_peer.h"

namespace trevalon {
namespace {

constexpr int kEsmDeliveryReceipt = 0x04;

class SmsReplyEngine : public testing::ForwardingEngine {
  protected:
    SmsReplyEngine() : ForwardingEngine("sms_reply") {}

    // (destination, text) of each short message submitted, in order, until `count` came and as
    // many deliver_sm were answered as were sent; the owner loop runs meanwhile, as the replies
    // are taken there.
    std::vector<std::pair<std::string, std::string>> AwaitTexts(std::size_t count) {
        std::vector<std::pair<std::string, std::string>> texts;
        AwaitRows([&] {
            for (testing::PeerEvent event = smsc_.Next(2); !event.Name.empty();
                 event = smsc_.Next(2)) {
                if (event.Name == "SUBMIT") {
                    texts.emplace_back(event.Fields["destination_addr"], event.Fields["message"]);
                } else if (event.Name == "DELIVER_RESP") {
                    EXPECT_EQ(event.Fields["command_status"], "0");
                    ++answered_;
                }
            }
            return texts.size() >= count && answered_ == delivered_;
        });
        return texts;
    }

    void Deliver(const std::string& sender, const std::string& text, int esmClass = 0) {
        ++delivered_;
        smsc_.Deliver(sender, esmClass, text);
    }

    testing::NodeSmsc smsc_{"trevalon", "secret"};
    int delivered_ = 0;
    int answered_ = 0;
};

// Ana is paged by SMS and texts back from her number written another way: a delivery receipt is
// only answered, a stranger's "ack 1" acknowledges nothing and gets told so, her own " ack 1 "
// acknowledges in her name (told to those paged, confirmed to her), and, after the SMSC dropped
// the receiver and it bound again, her "r" without a number resolves the one incident going.
TEST_F(SmsReplyEngine, ContactsAcknowledgeAndResolveByReplyStrangersAndReceiptsDoNothing) {
    ASSERT_TRUE(smsc_.Started());
    Start();
    DatabaseConnection& connection = EngineTestAccess::Database(*engine_).Connection();
    connection.Execute(
        "insert into alarm_method (type,enable,ip,port,authenticate,username,password,"
        "smpp_receive_replies) values (\"SMS\",1,\"127.0.0.1\"," +
        std::to_string(smsc_.Port()) + ",1,\"trevalon\",\"secret\",1)");
    connection.Execute(
        "insert into contact_person (name,sms) values (\"Ana\",\"+49 171 5550001\")");
    connection.Execute(testing::InsertRuleForEveryMessage(
        "filtering", "ip,message_pattern,opens_incidents,alarm_smpp",
        "\"*\",\"changed state to down\",\"y\",\"y\""));
    connection.Execute(
        "insert into filtering_contact (filtering_id,contact_person_id) values (1,1)");
    Initialise();
    testing::PeerEvent bound = smsc_.Next();
    EXPECT_EQ(bound.Name, "BIND");
    EXPECT_EQ(bound.Fields["command_id"], "1");

    Send("sw1", "Interface Gi0/1, changed state to down");
    EXPECT_EQ(AwaitTexts(1),
              (std::vector<std::pair<std::string, std::string>>{
                  {"+49 171 5550001",
                   "sw1 Local Use Zero Informational  Interface Gi0/1, changed state to down "
                   "(incident 1)"}}));

    Deliver("491715550001",
            "id:msg-1 sub:001 dlvrd:001 submit date:2612130715 done date:2612130715 "
            "stat:DELIVRD err:000 text:sw1",
            kEsmDeliveryReceipt);
    Deliver("5559999", "ack 1");
    EXPECT_EQ(AwaitTexts(1), (std::vector<std::pair<std::string, std::string>>{
                                 {"5559999", "This number is not a contact of Trevalon."}}));
    ASSERT_EQ(engine_->OngoingIncidents().size(), 1u);
    EXPECT_EQ(engine_->OngoingIncidents()[0].state, IncidentState::kOpen);

    Deliver("00491715550001", " ack 1 ");
    EXPECT_EQ(AwaitTexts(2), (std::vector<std::pair<std::string, std::string>>{
                                 {"+49 171 5550001", "Incident 1 acknowledged by Ana (SMS)"},
                                 {"00491715550001", "Incident 1 acknowledged."}}));
    EXPECT_EQ(engine_->OngoingIncidents()[0].state, IncidentState::kAcknowledged);

    smsc_.DropReceiver();
    for (testing::PeerEvent event = smsc_.Next();
         event.Name != "BIND" || event.Fields["command_id"] != "1"; event = smsc_.Next()) {
        ASSERT_FALSE(event.Name.empty()) << "the receiver did not bind again";
    }
    Deliver("491715550001", "r");
    EXPECT_EQ(AwaitTexts(2), (std::vector<std::pair<std::string, std::string>>{
                                 {"+49 171 5550001", "Incident 1 resolved: Ana (SMS)"},
                                 {"491715550001", "Incident 1 resolved."}}));
    EXPECT_TRUE(engine_->OngoingIncidents().empty());
}

}  // namespace
}  // namespace trevalon
