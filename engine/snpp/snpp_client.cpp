/*
 * Runs an SNPP paging dialogue over a LineClient: Connect requires the 220 greeting, SendPage
 * sends one page, and Disconnect ends the session.
 */
#include "engine/snpp/snpp_client.h"

#include <stdexcept>
#include <utility>

namespace trevalon {
namespace {

constexpr const char* kSingleLineMessages =
    "TIdSNPP Mess command only supports single line Messages.";

}  // namespace

SnppClient::SnppClient(std::chrono::milliseconds readTimeout, std::stop_token stop)
    : line_(readTimeout, std::move(stop)) {}

void SnppClient::Connect(const std::string& host, int port,
                         std::chrono::milliseconds connectTimeout) {
    line_.Connect(host, port, connectTimeout);
    try {
        line_.ReadReply({220});
    } catch (const LineClientError& error) {
        // Only a wrong greeting is answered with QUIT; a transport failure is rethrown without it.
        if (error.Failure() == LineFailure::UnexpectedReply) {
            Disconnect();
        }
        throw;
    }
}

void SnppClient::SendPage(const std::string& pagerId, const std::string& message) {
    if (message.find_first_of("\r\n") != std::string::npos) {
        throw std::invalid_argument(kSingleLineMessages);
    }
    if (pagerId.find_first_of("\r\n") != std::string::npos) {
        throw std::invalid_argument("The pager ID contains a line break.");
    }
    // Each step must be answered with 250. A refusal raises at that step, so the later steps of
    // the page are not sent.
    line_.Command("PAGE " + pagerId, {250});
    line_.Command("MESS " + message, {250});
    line_.Command("SEND", {250});
}

void SnppClient::Disconnect() noexcept {
    line_.Quit(QuitReply::kAwaited);
}

}  // namespace trevalon
