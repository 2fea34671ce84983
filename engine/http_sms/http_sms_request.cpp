#include "engine/http_sms/http_sms_request.h"

#include "engine/http_sms/sms_url_encoding.h"

namespace trevalon {

HttpSmsRequest BuildHttpSmsRequest(const AlarmMethodSettings& settings,
                                   const std::vector<std::string>& extraFields,
                                   const std::string& number, const std::string& text) {
    HttpSmsRequest request;
    if (settings.urlMethod == "Get") {
        request.verb = HttpSmsVerb::Get;
        request.url = FillSmsUrlTemplate(settings.ip, number, text);
    } else {
        request.verb = HttpSmsVerb::Post;
        request.url = settings.ip;
        request.formLines =
            SmsFormLines(settings.fieldMsisdn, settings.fieldMessage, number, text, extraFields);
    }
    request.port = settings.port;
    request.readTimeoutMs = settings.readTimeout;
    request.username = settings.username;
    request.password = settings.password;
    request.proxyHost = settings.proxyIp;
    request.proxyPort = settings.proxyPort;
    request.proxyUsername = settings.proxyUsername;
    request.proxyPassword = settings.proxyPassword;
    return request;
}

}  // namespace trevalon
