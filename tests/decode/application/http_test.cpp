// HTTP/1.x start lines and headers in one TCP segment.

#include "app/decode/application/http.h"
#include "tests/decode/application/message_bytes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillet::test {
namespace {

using ::testing::ElementsAre;

const Bytes kGet = Text("GET /index.html HTTP/1.1\r\nHost: example.org \r\nUser-Agent: t\r\n\r\n");
const Bytes kOk = Text("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nhi");

TEST(Http, RequestAndResponseLines) {
    EXPECT_EQ(Info(Tcp(51000, 80, kGet)), "HTTP GET /index.html");
    EXPECT_THAT(Details(Tcp(51000, 80, kGet)),
                ElementsAre("HTTP Request:", "   Method: GET", "   Target: /index.html",
                            "   Version: HTTP/1.1", "   Host: example.org ", "   User-Agent: t"));
    EXPECT_EQ(Info(Tcp(80, 51000, kOk)), "HTTP 200 OK");
    EXPECT_THAT(Details(Tcp(80, 51000, kOk)),
                ElementsAre("HTTP Response:", "   Version: HTTP/1.1", "   Status: 200 OK",
                            "   Content-Length: 2"));
    HttpMessage parsed;
    ASSERT_TRUE(ParseHttp(ByteView(kGet.data(), kGet.size()), parsed));
    EXPECT_EQ(std::string_view(parsed.host, parsed.hostLength), "example.org");
    EXPECT_TRUE(parsed.headersEnd);
}

TEST(Http, WhatIsAndIsNotAStartLine) {
    struct Case {
        std::uint16_t port;
        std::string text;
        std::string info; // empty: not recognised
    } cases[] = {
        {8123, "POST /api HTTP/1.0\n\n", "HTTP POST /api"}, // any port, bare LF
        {8123, "HTTP/1.0 404 Not Found\r\n\r\n", "HTTP 404 Not Found"},
        {8123, "HTTP/1.1 204\r\n\r\n", "HTTP 204"},
        {8123, "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n", ""}, // HTTP/2's preface
        {8123, "GET / HTTP/2\r\n", ""},
        {8123, "GETTER / HTTP/1.1\r\n", ""},
        {8123, "get / HTTP/1.1\r\n", ""},
        {80, "PRI * HTTP/2.0\r\n\r\n", "HTTP continuation"},
        {80, "<html>body</html>", "HTTP continuation"},
        {8123, "GET /\x01\xff HTTP/1.1\r\n\r\n", "HTTP GET /\\x01\\xff"},
    };
    for (const Case& c : cases) {
        Bytes bytes = Text(c.text);
        EXPECT_EQ(Info(Tcp(50000, c.port, bytes)), c.info) << c.text;
    }
}

TEST(Http, CutLinesAndHeadersSaySo) {
    struct Case {
        std::size_t length;
        std::string info;
        std::string lastLine;
    } cases[] = {
        {4, "HTTP GET ...", "   Truncated: the start line goes on past this segment"},
        {10, "HTTP GET /index...", "   Truncated: the start line goes on past this segment"},
        {26, "HTTP GET /index.html", "   Truncated: the headers go on past this segment"},
        {40, "HTTP GET /index.html", "   Truncated: the headers go on past this segment"},
        {kGet.size(), "HTTP GET /index.html", "   User-Agent: t"},
    };
    for (const Case& c : cases) {
        Bytes cut = Prefix(kGet, c.length);
        EXPECT_EQ(Info(Tcp(51000, 80, cut)), c.info) << c.length;
        EXPECT_EQ(Details(Tcp(51000, 80, cut)).back(), c.lastLine) << c.length;
    }
    // A status line cut before its code.
    Bytes status = Text("HTTP/1.1 2");
    EXPECT_EQ(Info(Tcp(80, 51000, status)), "HTTP response [truncated]");
}

TEST(Http, LongTargetIsKeptInPartAndMarked) {
    std::string target = "/" + std::string(1000, 'a');
    Bytes request = Text("GET " + target + " HTTP/1.1\r\n\r\n");
    std::string info = Info(Tcp(51000, 80, request));
    EXPECT_EQ(info, "HTTP GET " + target.substr(0, kHttpTargetCapacity) + "...");
}

} // namespace
} // namespace quillet::test
