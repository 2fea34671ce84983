/*
 * Unit tests for the SMS request helpers. SmsUrlEncode percent-encodes every byte except ASCII
 * letters and digits and turns a blank into "+". FillSmsUrlTemplate puts encoded values into
 * $MSISDN and $MESSAGE. SmsFormLines and SmsFormBody build a POST form. BuildHttpSmsRequest
 * combines these with the settings, filling the URL for GET and leaving it as written for POST.
 */
#include "engine/http_sms/sms_url_encoding.h"

#include <string>

#include <gtest/gtest.h>

#include "engine/http_sms/http_sms_request.h"

namespace trevalon {
namespace {

TEST(SmsUrlEncodingTest, KeepsOnlyLettersAndDigitsAndTurnsBlanksIntoPlus) {
    EXPECT_EQ(SmsUrlEncode("AZaz09"), "AZaz09");
    EXPECT_EQ(SmsUrlEncode("+4512 345"), "%2B4512+345");
    EXPECT_EQ(SmsUrlEncode("a.b c"), "a%2Eb+c");
    // Even "-", "_", "~" and "*" are escaped, always with upper-case hex digits.
    EXPECT_EQ(SmsUrlEncode("-_~*'()"), "%2D%5F%7E%2A%27%28%29");
    // Bytes are encoded one by one, so NUL, control characters and each byte of a multi-byte
    // character get their own %XX. The explicit length keeps the leading NUL in the string.
    EXPECT_EQ(SmsUrlEncode(std::string("\0\r\n\x7F\xC3\xA9\xFF", 7)), "%00%0D%0A%7F%C3%A9%FF");
    EXPECT_EQ(SmsUrlEncode(""), "");
}

TEST(SmsUrlEncodingTest, FillsEveryPlaceholderOfTheTemplate) {
    EXPECT_EQ(FillSmsUrlTemplate("http://gw/send?to=$MSISDN&text=$MESSAGE", "+4512 345", "a.b c"),
              "http://gw/send?to=%2B4512+345&text=a%2Eb+c");
    // Every occurrence of a placeholder is replaced, not just the first.
    EXPECT_EQ(FillSmsUrlTemplate("http://gw/$MSISDN/$MSISDN?m=$MESSAGE$MESSAGE", "1", "x y"),
              "http://gw/1/1?m=x+yx+y");
    // Only the exact upper-case placeholders count; a replaced text never forms a new one.
    EXPECT_EQ(FillSmsUrlTemplate("http://gw/?to=$msisdn&m=$MESSAGE", "1", "$MSISDN"),
              "http://gw/?to=$msisdn&m=%24MSISDN");
    EXPECT_EQ(FillSmsUrlTemplate("http://gw/fixed", "1", "x"), "http://gw/fixed");
    EXPECT_EQ(FillSmsUrlTemplate("", "1", "x"), "");
}

TEST(SmsUrlEncodingTest, FormBodyEncodesValuesAndKeepsNames) {
    const std::vector<std::string> lines =
        SmsFormLines("to", "msg", "+45 1", "a&b=c", {"user=me", "pass=s=cret&x", "flag", "a b="});
    EXPECT_EQ(lines, (std::vector<std::string>{"to=+45 1", "msg=a&b=c", "user=me", "pass=s=cret&x",
                                               "flag", "a b="}));
    // SmsFormBody joins the lines with "&" and encodes only what follows the first "=". So "a b="
    // keeps its blank name and "flag", which has no "=", stays as it is.
    EXPECT_EQ(SmsFormBody(lines), "to=%2B45+1&msg=a%26b%3Dc&user=me&pass=s%3Dcret%26x&flag&a b=");
    EXPECT_EQ(SmsFormBody({}), "");
}

// Each field gets a distinct value, so every mapping into the request can be told apart.
AlarmMethodSettings GatewaySettings(std::string urlMethod) {
    AlarmMethodSettings settings;
    settings.enable = true;
    settings.ip = "http://gw.example/send?to=$MSISDN&text=$MESSAGE";
    settings.port = 8080;
    settings.urlMethod = std::move(urlMethod);
    settings.gateway.msisdn = "to";
    settings.gateway.message = "msg";
    settings.username = "user";
    settings.password = "secret";
    settings.proxy.ip = "proxy.example";
    settings.proxy.port = 3128;
    settings.proxy.username = "pu";
    settings.proxy.password = "pp";
    settings.readTimeout = 2500;
    settings.timeout = 99;
    return settings;
}

TEST(HttpSmsRequestTest, GetFillsTheTemplateAndSendsNoForm) {
    // For GET the extra fields are dropped, leaving formLines empty.
    const HttpSmsRequest request =
        BuildHttpSmsRequest(GatewaySettings("Get"), {"ignored=1"}, "+4512 345", "a.b c");
    EXPECT_EQ(request.verb, HttpSmsVerb::Get);
    EXPECT_EQ(request.url, "http://gw.example/send?to=%2B4512+345&text=a%2Eb+c");
    EXPECT_TRUE(request.formLines.empty());
    EXPECT_EQ(request.port, 8080);
    EXPECT_EQ(request.readTimeoutMs, 2500);
    // maxRedirects comes out as 10, the limit the delivery job test reaches, although no setting
    // here supplies it.
    EXPECT_EQ(request.maxRedirects, 10);
    EXPECT_EQ(request.username, "user");
    EXPECT_EQ(request.password, "secret");
    EXPECT_EQ(request.proxy.host, "proxy.example");
    EXPECT_EQ(request.proxy.port, 3128);
    EXPECT_EQ(request.proxy.username, "pu");
    EXPECT_EQ(request.proxy.password, "pp");
}

TEST(HttpSmsRequestTest, AnyOtherMethodPostsTheFormToTheUnchangedTemplate) {
    // Only the exact text "Get" selects GET; other letter case or an empty method posts the form.
    for (const char* method : {"Post", "GET", "get", ""}) {
        const HttpSmsRequest request =
            BuildHttpSmsRequest(GatewaySettings(method), {"user=me"}, "+45 1", "a b");
        EXPECT_EQ(request.verb, HttpSmsVerb::Post) << method;
        EXPECT_EQ(request.url, "http://gw.example/send?to=$MSISDN&text=$MESSAGE") << method;
        EXPECT_EQ(request.formLines, (std::vector<std::string>{"to=+45 1", "msg=a b", "user=me"}))
            << method;
    }
}

}  // namespace
}  // namespace trevalon
