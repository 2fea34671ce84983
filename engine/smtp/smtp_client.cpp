/*
 * Drives an SMTP session over a LineClient. Connect reads the greeting and introduces the client,
 * AuthenticateLogin is optional, Send runs one mail transaction and can repeat on the same
 * connection, and Quit ends the session without waiting.
 */
#include "engine/smtp/smtp_client.h"

#include <stdexcept>
#include <utility>

#include "engine/smtp/base64.h"

namespace trevalon {

SmtpClient::SmtpClient(std::chrono::milliseconds readTimeout, std::stop_token stop)
    : line_(readTimeout, std::move(stop)) {}

void SmtpClient::Connect(const std::string& host, int port,
                         std::chrono::milliseconds connectTimeout, const std::string& localName) {
    line_.Connect(host, port, connectTimeout);
    line_.ReadReply({220});
    // The EHLO reply is checked here rather than through an accepted-code list, so a refusal falls
    // back to HELO instead of raising.
    if (line_.Command("EHLO " + localName).code != 250) {
        line_.Command("HELO " + localName, {250});
    }
}

void SmtpClient::AuthenticateLogin(const std::string& user, const std::string& password) {
    line_.Command("AUTH LOGIN", {334});
    line_.Command(Base64Encode(user), {334});
    line_.Command(Base64Encode(password), {235});
}

void SmtpClient::Send(const MailAddress& from, const std::vector<MailAddress>& recipients,
                      std::string_view content) {
    // All checks come before the first command, so a refused message leaves the connection
    // unchanged.
    if (HasControlCharacter(from.name) || HasControlCharacter(from.address)) {
        throw std::invalid_argument("The sender address contains a control character.");
    }
    if (recipients.empty()) {
        throw std::invalid_argument("No recipient address.");
    }
    for (const MailAddress& recipient : recipients) {
        if (HasControlCharacter(recipient.name) || HasControlCharacter(recipient.address)) {
            throw std::invalid_argument("A recipient address contains a control character.");
        }
    }
    // RSET drops whatever transaction an earlier Send left behind; its reply is not checked.
    line_.Command("RSET");
    line_.Command("MAIL FROM:<" + from.address + ">", {250});
    for (const MailAddress& recipient : recipients) {
        line_.Command("RCPT TO:<" + recipient.address + ">", {250, 251});
    }
    line_.Command("DATA", {354});
    line_.Write(DotStuffed(content) + ".\r\n");
    line_.ReadReply({250});
}

void SmtpClient::Quit() noexcept {
    line_.Quit(QuitReply::kNotAwaited);
}

}  // namespace trevalon
