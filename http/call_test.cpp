// Whole calls over a scripted hop: what each hop is asked to send, and what
// the call makes of the replies. No socket is opened.
#include "http/call.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "http/scripted_hop.h"

namespace viravi::http {
namespace {

using Environment = std::map<std::string, std::string>;

// The returned function keeps a reference to `environment`, so the map must outlive it. A name
// that is absent gives nullopt, while one set to empty text gives an empty string.
EnvLookup lookupIn(const Environment& environment) {
  return [&environment](const char* name) -> std::optional<std::string> {
    const auto found = environment.find(name);
    if (found == environment.end()) return std::nullopt;
    return found->second;
  };
}

// Taken once, so that a test can compare the deadline a hop received for equality.
const Clock::time_point kDeadline = Clock::now() + std::chrono::seconds(30);

// Query and maxBody keep their defaults; a test that needs others sets them on the returned
// request.
Request get(std::string node, std::vector<std::string> path = {"api", "v1", "status"}) {
  Request request;
  request.node = std::move(node);
  request.method = Method::Get;
  request.path = std::move(path);
  request.deadline = kDeadline;
  return request;
}

// Adds to get() the body and content type that a hop carries while it is a POST. They stay in the
// request after a redirect to GET, so the tables can show that such a hop leaves them out.
Request post(std::string node, std::string body = R"({"group_id":"G1"})") {
  Request request = get(std::move(node), {"api", "v1", "group", "join"});
  request.method = Method::Post;
  request.body = std::move(body);
  request.contentType = "application/json";
  return request;
}

/// The outcome in one line: "200 <body>", "build: <cause>", "exchange:
/// <cause>" or "read: <cause>".
std::string describe(const Outcome& outcome) {
  // The space stays when the body is empty, which is why the tables expect "200 " for a bare
  // reply.
  if (const auto* response = std::get_if<Response>(&outcome)) {
    return std::to_string(response->status) + " " + response->body;
  }
  const Failure& failure = std::get<Failure>(outcome);
  const char* step = failure.step == Step::Build      ? "build: "
                     : failure.step == Step::Exchange ? "exchange: "
                                                      : "read: ";
  return step + failure.cause;
}

/// One hop as sent: method and address, then what else it carried.
std::string describe(const ScriptedHop::Sent& sent) {
  // Optional parts are written only when they are not empty, so an expected line without brackets
  // also asserts that no credentials went out, and one that ends at the address asserts that there
  // was no body.
  const HopRequest& request = sent.request;
  std::string out = request.method == Method::Get ? "GET " : "POST ";
  out += request.address;
  if (!request.authorization.empty()) out += " [" + request.authorization + "]";
  if (!sent.contentType.empty()) out += " (" + sent.contentType + ")";
  if (!sent.body.empty()) out += " " + sent.body;
  return out;
}

// The result of one call: outcome and hops as text for the tables, and the hops as recorded for
// fields the text leaves out, such as proxy, trusted roots, deadline and body limit.
struct CallRun {
  std::string outcome;
  std::vector<std::string> hops;
  std::vector<ScriptedHop::Sent> sent;
};

// Performs the request over a fresh scripted hop. The script is taken by value, so a table row
// keeps its own copy, and without `env` the call sees no variables at all.
CallRun run(const Request& request, std::vector<HopResult> script, const Environment& env = {}) {
  ScriptedHop hop(std::move(script));
  // A braced list is evaluated from left to right, so perform() has finished before hop.sent() is
  // read. Moving `sent` ahead of `outcome` in CallRun would record the hops before there are any.
  CallRun result{describe(perform(request, hop, lookupIn(env))), {}, hop.sent()};
  for (const auto& sent : hop.sent()) result.hops.push_back(describe(sent));
  return result;
}

using Hops = std::vector<std::string>;

// The base address is copied as it stands, so a trailing slash gives "//api". In a path segment
// "/", "?", "#" and "@" are escaped while "&", "=" and "+" stay; in a query value those three are
// escaped too, and a space becomes %20 rather than "+".
TEST(HttpCall, AddressIsTheNodeAsGivenWithEscapedPathAndQuery) {
  const struct {
    const char* name;
    Request request;
    const char* sent;
  } cases[] = {
      {"scheme added", get("127.0.0.1:4002"), "GET http://127.0.0.1:4002/api/v1/status"},
      {"https kept", get("https://node.test:4443"), "GET https://node.test:4443/api/v1/status"},
      {"trailing slash kept", get("http://127.0.0.1:4002/"),
       "GET http://127.0.0.1:4002//api/v1/status"},
      {"base path kept", get("http://127.0.0.1:4002/base"),
       "GET http://127.0.0.1:4002/base/api/v1/status"},
      {"segment escaped", get("n:1", {"a b", "c/d?e#", "é"}),
       "GET http://n:1/a%20b/c%2Fd%3Fe%23/%C3%A9"},
      {"segment keeps its sub-delimiters, not an @", get("n:1", {"a-._~!$&'()*+,;=:@z"}),
       "GET http://n:1/a-._~!$&'()*+,;=:%40z"},
  };
  for (const auto& c : cases) {
    // The body "ok" shows that the reply's text reaches the outcome unchanged.
    const CallRun r = run(c.request, {reply(200, "", "ok")});
    EXPECT_EQ(r.outcome, "200 ok") << c.name;
    EXPECT_EQ(r.hops, Hops{c.sent}) << c.name;
  }

  // Pairs are written in the order given, not sorted: "b" comes before "a key". An empty value
  // keeps its "=", and an empty list leaves no "?" behind.
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> query;
    const char* sent;
  } queries[] = {
      {"none", {}, "GET http://n:1/api/v1/status"},
      {"value escaped",
       {{"did", "did:wyr:a b+c&d=e/é"}},
       "GET http://n:1/api/v1/status?did=did%3Awyr%3Aa%20b%2Bc%26d%3De%2F%C3%A9"},
      {"empty value", {{"group_id", ""}}, "GET http://n:1/api/v1/status?group_id="},
      {"pairs in order, keys escaped",
       {{"b", "1"}, {"a key", "2"}},
       "GET http://n:1/api/v1/status?b=1&a%20key=2"},
  };
  for (const auto& c : queries) {
    Request request = get("n:1");
    request.query = c.query;
    EXPECT_EQ(run(request, {reply(200)}).hops, Hops{c.sent}) << c.name;
  }
}

TEST(HttpCall, UnusableAddressFailsBeforeAnythingIsSent) {
  const struct {
    const char* name;
    Request request;
    const char* outcome;
  } cases[] = {
      {"control byte, password hidden", get("http://bob:pw@n:1/\n"),
       "build: parse \"http://bob:***@n:1/\\n/api/v1/status\": net/url: invalid control character "
       "in URL"},
      {"bad port, post", post("n:x"),
       "build: parse \"http://n:x/api/v1/group/join\": invalid port \":x\" after host"},
      {"password cut by a slash is masked whole", get("http://u:a/b@n:1"),
       "build: parse \"http://u:***@n:1/api/v1/status\": net/url: invalid userinfo"},
      {"no host, get", get(""),
       "exchange: Get \"http:///api/v1/status\": http: no Host in request URL"},
      {"no host, post", post(""),
       "exchange: Post \"http:///api/v1/group/join\": http: no Host in request URL"},
      {"port out of range", post("n:65536"),
       "exchange: Post \"http://n:65536/api/v1/group/join\": dial tcp: address 65536: invalid "
       "port"},
      {"port with leading zeros is dialable", get("n:0000080"), "200 "},
  };
  for (const auto& c : cases) {
    const CallRun r = run(c.request, {reply(200)});
    EXPECT_EQ(r.outcome, c.outcome) << c.name;
    // The expected text doubles as the marker for the hop count: the row that expects "200 " must
    // send one request, and the rest must leave the scripted reply unused.
    EXPECT_EQ(r.hops.size(), std::string(c.outcome) == "200 " ? 1u : 0u) << c.name;
  }
}

// A relative Location is resolved against the address of the hop that sent it: "../other" from
// /api/v1/status drops "status", then "v1", and gives /api/other. The method is carried over from
// the previous hop, not from the call, so a 307 that follows a 303 repeats the GET. With status
// 300, or without a Location, the reply is final and a scripted successor stays unsent.
TEST(HttpCall, FollowsRedirectsWithTheMethodTheStatusCalls) {
  const struct {
    const char* name;
    Request request;
    std::vector<HopResult> script;
    const char* outcome;
    Hops hops;
  } cases[] = {
      {"relative path",
       get("n:1"),
       {reply(302, "/moved?x=1"), reply(200, "", "ok")},
       "200 ok",
       {"GET http://n:1/api/v1/status", "GET http://n:1/moved?x=1"}},
      {"relative to the current path",
       get("n:1"),
       {reply(301, "../other"), reply(200, "", "ok")},
       "200 ok",
       {"GET http://n:1/api/v1/status", "GET http://n:1/api/other"}},
      {"absolute, another host",
       get("n:1"),
       {reply(307, "http://m:2/x"), reply(200, "", "ok")},
       "200 ok",
       {"GET http://n:1/api/v1/status", "GET http://m:2/x"}},
      {"303 turns a POST into a GET without body",
       post("n:1"),
       {reply(303, "/done"), reply(200, "", "ok")},
       "200 ok",
       {"POST http://n:1/api/v1/group/join (application/json) {\"group_id\":\"G1\"}",
        "GET http://n:1/done"}},
      {"301 and 302 too",
       post("n:1"),
       {reply(301, "/a"), reply(302, "/b"), reply(200)},
       "200 ",
       {"POST http://n:1/api/v1/group/join (application/json) {\"group_id\":\"G1\"}",
        "GET http://n:1/a", "GET http://n:1/b"}},
      {"307 and 308 repeat method and body",
       post("n:1"),
       {reply(307, "/a"), reply(308, "http://m:2/b"), reply(200)},
       "200 ",
       {"POST http://n:1/api/v1/group/join (application/json) {\"group_id\":\"G1\"}",
        "POST http://n:1/a (application/json) {\"group_id\":\"G1\"}",
        "POST http://m:2/b (application/json) {\"group_id\":\"G1\"}"}},
      {"a GET stays a GET after 307",
       post("n:1"),
       {reply(303, "/a"), reply(307, "/b"), reply(200)},
       "200 ",
       {"POST http://n:1/api/v1/group/join (application/json) {\"group_id\":\"G1\"}",
        "GET http://n:1/a", "GET http://n:1/b"}},
      {"redirect without Location is the final reply",
       get("n:1"),
       {reply(302, "", "gone")},
       "302 gone",
       {"GET http://n:1/api/v1/status"}},
      {"other 3xx is the final reply",
       get("n:1"),
       {reply(300, "/a", "choose"), reply(200)},
       "300 choose",
       {"GET http://n:1/api/v1/status"}},
      {"http to https",
       get("n:1"),
       {reply(302, "https://n:443/s"), reply(200)},
       "200 ",
       {"GET http://n:1/api/v1/status", "GET https://n:443/s"}},
  };
  for (const auto& c : cases) {
    const CallRun r = run(c.request, c.script);
    EXPECT_EQ(r.outcome, c.outcome) << c.name;
    // The hop lists are compared whole, so an extra request fails the row even when the outcome is
    // right.
    EXPECT_EQ(r.hops, c.hops) << c.name;
  }
}

TEST(HttpCall, StopsAfterTenRequestsNamingTheRefusedTarget) {
  // Scripts `redirects` replies of 302 and a closing 200. The redirects lead to /r1, /r2 and so
  // on, except the last one, which leads to `last`.
  const auto chain = [](int redirects, const std::string& last) {
    std::vector<HopResult> script;
    for (int i = 1; i <= redirects; ++i) {
      script.push_back(reply(302, i == redirects ? last : "/r" + std::to_string(i)));
    }
    script.push_back(reply(200, "", "end"));
    return script;
  };
  // The first request and nine redirected ones make ten, which is still within the limit.
  CallRun r = run(get("n:1"), chain(9, "/r9"));
  EXPECT_EQ(r.outcome, "200 end");
  EXPECT_EQ(r.hops.size(), 10u);

  // The tenth reply redirects again, so the call ends there and the 200 is not reached. The
  // refused target is named with its password masked, although it was not sent.
  r = run(get("n:1"), chain(10, "http://u:secret@m:2/r10"));
  EXPECT_EQ(r.outcome, "exchange: Get \"http://u:***@m:2/r10\": stopped after 10 redirects");
  EXPECT_EQ(r.hops.size(), 10u);
  // The ninth redirect led to /r9, and that was the tenth and last request.
  EXPECT_EQ(r.hops.back(), "GET http://n:1/r9");

  // The cause quotes the Location as received, "/r10" without scheme or host, and says "Post"
  // although the hops after the first were GETs.
  r = run(post("n:1"), chain(10, "/r10"));
  EXPECT_EQ(r.outcome, "exchange: Post \"/r10\": stopped after 10 redirects");
}

TEST(HttpCall, CredentialsStayWithTheirOrigin) {
  const std::string auth = " [Basic dTpw]";  // u:p
  const struct {
    const char* name;
    const char* node;
    std::vector<HopResult> script;
    Hops hops;
  } cases[] = {
      {"same origin, relative",
       "http://u:p@n:1",
       {reply(302, "/x"), reply(200)},
       {"GET http://n:1/api/v1/status" + auth, "GET http://n:1/x" + auth}},
      {"same origin, absolute, host case and default port",
       "http://u:p@n",
       {reply(302, "http://N:80/x"), reply(200)},
       {"GET http://n/api/v1/status" + auth, "GET http://N:80/x" + auth}},
      {"another scheme",
       "http://u:p@n:1",
       {reply(302, "https://n:1/x"), reply(200)},
       {"GET http://n:1/api/v1/status" + auth, "GET https://n:1/x"}},
      {"another host",
       "http://u:p@n:1",
       {reply(302, "http://m:1/x"), reply(200)},
       {"GET http://n:1/api/v1/status" + auth, "GET http://m:1/x"}},
      {"another port",
       "http://u:p@n:1",
       {reply(302, "http://n:2/x"), reply(200)},
       {"GET http://n:1/api/v1/status" + auth, "GET http://n:2/x"}},
      {"dropped once, not taken back",
       "http://u:p@n:1",
       {reply(302, "http://m:1/x"), reply(302, "http://n:1/y"), reply(200)},
       {"GET http://n:1/api/v1/status" + auth, "GET http://m:1/x", "GET http://n:1/y"}},
      {"the target's own",
       "http://u:p@n:1",
       {reply(302, "http://v:q@m:1/x"), reply(200)},
       {"GET http://n:1/api/v1/status" + auth, "GET http://m:1/x [Basic djpx]"}},
      {"the target's own, where there were none",
       "n:1",
       {reply(302, "http://v@n:1/x"), reply(200)},
       {"GET http://n:1/api/v1/status", "GET http://n:1/x [Basic djo=]"}},
      {"escaped user info is decoded",
       "http://a%40b:p%3A@n:1",
       {reply(200)},
       {"GET http://n:1/api/v1/status [Basic YUBiOnA6]"}},
  };
  for (const auto& c : cases) {
    // The outcome is left out here; the bracketed header in each hop line is what these rows are
    // about.
    EXPECT_EQ(run(get(c.node), c.script).hops, c.hops) << c.name;
  }
}

TEST(HttpCall, ChoosesProxyAndTrustedRootsForEachHop) {
  const Environment env{{"HTTP_PROXY", "proxy.test:3128"},
                        {"HTTPS_PROXY", "https://sp.test"},
                        {"NO_PROXY", "skip.test"},
                        {"SSL_CERT_FILE", "/roots.pem"},
                        {"SSL_CERT_DIR", "/roots"}};
  // Four redirects give five hops, and each target meets a different proxy rule. The first goes
  // direct because it is a loopback address, even though HTTP_PROXY is set and NO_PROXY does not
  // list it.
  const CallRun r =
      run(get("127.0.0.1:4002"),
          {reply(302, "http://node.test:4002/a"), reply(302, "https://node.test/b"),
           reply(302, "http://skip.test/c"), reply(302, "http://localhost/d"), reply(200)},
          env);
  // Stops the test on a wrong count, since the code below indexes both r.sent and `expected` by
  // hop.
  ASSERT_EQ(r.sent.size(), 5u);
  const struct {
    const char* proxy;
    const char* host;
    const char* port;
    bool tls;
  } expected[] = {
      {"", "", "", false},                                      // loopback: direct
      {"http://proxy.test:3128", "proxy.test", "3128", false},  // HTTP_PROXY
      {"https://sp.test:443", "sp.test", "443", true},          // HTTPS_PROXY
      {"", "", "", false},                                      // NO_PROXY
      {"", "", "", false},                                      // localhost
  };
  for (std::size_t i = 0; i < r.sent.size(); ++i) {
    const HopRequest& hop = r.sent[i].request;
    EXPECT_EQ(hop.proxy, expected[i].proxy) << i;
    EXPECT_EQ(hop.proxyHost, expected[i].host) << i;
    EXPECT_EQ(hop.proxyPort, expected[i].port) << i;
    EXPECT_EQ(hop.proxyTls, expected[i].tls) << i;
    // The root file and directory are passed on every hop, plain http ones included, so a later
    // redirect to https has them as well.
    EXPECT_EQ(hop.caFile, "/roots.pem") << i;
    EXPECT_EQ(hop.caDir, "/roots") << i;
  }
  EXPECT_FALSE(r.sent[1].request.https);
  EXPECT_TRUE(r.sent[2].request.https);
  EXPECT_EQ(r.sent[2].request.host, "node.test");
  EXPECT_EQ(r.sent[2].request.port, "443");

  // A proxy the environment refuses stops the call at the hop that needs it
  // (a CGI environment refuses HTTP_PROXY for every http target).
  const Environment cgi{{"HTTP_PROXY", "proxy.test:3128"}, {"REQUEST_METHOD", "GET"}};
  // The first hop is https, which HTTP_PROXY does not concern, so it is sent. The redirect to http
  // is the one that runs into the refusal.
  const CallRun refused =
      run(get("https://node.test"), {reply(302, "http://node.test/a"), reply(200)}, cgi);
  // The cause names the redirect target, because the proxy is chosen after the call has moved on
  // to it and before it is sent.
  EXPECT_EQ(refused.outcome,
            "exchange: Get \"http://node.test/a\": refusing to use HTTP_PROXY value in CGI "
            "environment");
  EXPECT_EQ(refused.hops.size(), 1u);
}

// The flag in HopFailure picks the step: true means the body was being read and the reason stands
// alone, false adds method and address. The address is that of the current hop, while the method
// word stays the call's own. A Location that does not parse is blamed on the hop that sent it,
// since there is no new target yet; an unsupported scheme is blamed on the new target.
TEST(HttpCall, FailureNamesItsStepAndTheHopItHappenedOn) {
  const struct {
    const char* name;
    Request request;
    std::vector<HopResult> script;
    const char* outcome;
  } cases[] = {
      {"exchange, get",
       get("http://u:pw@n:1"),
       {HopFailure{false, "connection refused"}},
       "exchange: Get \"http://u:***@n:1/api/v1/status\": connection refused"},
      {"exchange, post",
       post("n:1"),
       {HopFailure{false, "context deadline exceeded"}},
       "exchange: Post \"http://n:1/api/v1/group/join\": context deadline exceeded"},
      {"read, get", get("n:1"), {HopFailure{true, "unexpected EOF"}}, "read: unexpected EOF"},
      {"read, post",
       post("n:1"),
       {HopFailure{true, "gzip: invalid header"}},
       "read: gzip: invalid header"},
      {"on a later hop, after a POST became a GET",
       post("n:1"),
       {reply(303, "http://m:2/next"), HopFailure{false, "EOF"}},
       "exchange: Post \"http://m:2/next\": EOF"},
      {"a Location that does not parse names the hop that sent it",
       get("n:1"),
       {reply(302, "http://a:pw@m:x/")},
       "exchange: Get \"http://n:1/api/v1/status\": failed to parse Location header "
       "\"http://a:***@m:x/\": invalid port \":x\" after host"},
      {"a redirect to another scheme is refused before it is sent",
       get("n:1"),
       {reply(302, "ftp://m/f")},
       "exchange: Get \"ftp://m/f\": unsupported protocol scheme \"ftp\""},
      {"any final status is a reply",
       post("n:1"),
       {reply(404, "", "no such thing\n")},
       "404 no such thing\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(c.request, c.script).outcome, c.outcome) << c.name;
  }
}

TEST(HttpCall, EveryHopGetsTheCallsDeadlineAndBodyLimit) {
  Request request = post("n:1");
  // Differs from the default, so a hop that fell back to kMaxReplyBody would be noticed.
  request.maxBody = 1234;
  // 307 keeps the POST and 303 turns it into a GET, so the limits are checked on hops of both
  // methods.
  const CallRun r = run(request, {reply(307, "/a"), reply(303, "/b"), reply(200)});
  ASSERT_EQ(r.sent.size(), 3u);
  for (const auto& sent : r.sent) {
    EXPECT_EQ(sent.request.deadline, kDeadline);
    EXPECT_EQ(sent.request.maxBody, 1234u);
  }
  // get() does not touch maxBody, so this checks the default of Request on its way to the hop.
  EXPECT_EQ(run(get("n:1"), {reply(200)}).sent.at(0).request.maxBody, kMaxReplyBody);
}

}  // namespace
}  // namespace viravi::http
