/*
 * Turns an alarm method's settings and one recipient into the HttpSmsRequest that a delivery
 * sends.
 */
#include "engine/http_sms/http_sms_request.h"

#include "engine/http_sms/sms_url_encoding.h"

namespace trevalon {

HttpSmsRequest BuildHttpSmsRequest(const AlarmMethodSettings& settings,
                                   const std::vector<std::string>& extraFields,
                                   const std::string& number, const std::string& text) {
    HttpSmsRequest request;
    // Case-sensitive: "GET" or "get" take the POST branch.
    if (settings.urlMethod == "Get") {
        request.verb = HttpSmsVerb::Get;
        request.url = FillSmsUrlTemplate(settings.ip, number, text);
    } else {
        request.verb = HttpSmsVerb::Post;
        // For a post the URL is used unfilled, and the number and text travel as form lines under
        // the gateway's field names.
        request.url = settings.ip;
        request.formLines = SmsFormLines(settings.gateway.msisdn, settings.gateway.message, number,
                                         text, extraFields);
    }
    request.port = settings.port;
    request.readTimeoutMs = settings.readTimeout;
    request.username = settings.username;
    request.password = settings.password;
    request.proxy = {settings.proxy.ip, settings.proxy.port, settings.proxy.username,
                     settings.proxy.password};
    return request;
}

}  // namespace trevalon
