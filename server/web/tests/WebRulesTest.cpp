// The web admin's rules that need no network: the command line, the lockout, the sessions, the
// connection slots, the Host and origin checks, the console query, and the audit log.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "AccountStore.h"
#include "AuditLog.h"
#include "ConnectionSlots.h"
#include "LoginGuard.h"
#include "RequestRules.h"
#include "SessionStore.h"
#include "TokenStore.h"
#include "WebAdminOptions.h"

namespace {

WebAdminParse Parse(QStringList arguments) {
    arguments.prepend(QStringLiteral("server"));
    return ParseWebAdminOptions(arguments);
}

TEST(WebAdminOptions, ReadsPortsAddressesAndFilesInBothForms) {
    WebAdminParse parse = Parse({"--headless", "--web-admin", "8080", "-s"});
    ASSERT_TRUE(parse.options) << parse.error;
    EXPECT_TRUE(parse.options->enabled);
    EXPECT_EQ(parse.options->address, "127.0.0.1");
    EXPECT_EQ(parse.options->port, 8080);

    parse = Parse({"--web-admin=0.0.0.0:443", "--web-cert", "c.pem", "--web-key=k.pem",
                   "--web-host", "Admin.Example.org.", "--web-host=b.example",
                   "--web-trusted-proxy", "::ffff:10.0.0.1"});
    ASSERT_TRUE(parse.options) << parse.error;
    EXPECT_EQ(parse.options->address, "0.0.0.0");
    EXPECT_EQ(parse.options->port, 443);
    EXPECT_TRUE(parse.options->UsesTls());
    EXPECT_EQ(parse.options->hostNames,
              (std::vector<std::string>{"admin.example.org", "b.example"}));
    EXPECT_EQ(parse.options->trustedProxy, "::ffff:10.0.0.1");

    parse = Parse({"--web-admin", "[::1]:9000"});
    ASSERT_TRUE(parse.options) << parse.error;
    EXPECT_EQ(parse.options->address, "::1");

    parse = Parse({"-s"});
    ASSERT_TRUE(parse.options);
    EXPECT_FALSE(parse.options->enabled);
}

TEST(WebAdminOptions, RefusesBadValuesWithALineNamingThem) {
    const struct {
        QStringList arguments;
        const char* says;
    } bad[] = {
        {{"--web-admin"}, "option --web-admin needs a value"},
        {{"--web-admin", "0"}, "the port must be 1 to 65535"},
        {{"--web-admin", "65536"}, "the port must be 1 to 65535"},
        {{"--web-admin", "80a"}, "the port must be 1 to 65535"},
        {{"--web-admin", "example.org:80"}, "expected a numeric address"},
        {{"--web-admin", "::1:80"}, "expected a numeric address"},
        {{"--web-admin", "[127.0.0.1]:80"}, "not an IPv6 address"},
        {{"--web-admin", "8080", "--web-cert", "c.pem"}, "--web-cert and --web-key go together"},
        {{"--web-cert", "c.pem", "--web-key", "k.pem"}, "need --web-admin"},
        {{"--web-admin", "8080", "--web-host", "bad name"}, "expected a host name"},
        {{"--web-admin", "8080", "--web-trusted-proxy", "proxy.lan"}, "expected a numeric address"},
    };
    for (const auto& test : bad) {
        const WebAdminParse parse = Parse(test.arguments);
        EXPECT_FALSE(parse.options) << test.arguments.join(' ').toStdString();
        EXPECT_NE(parse.error.find(test.says), std::string::npos) << parse.error;
    }
    EXPECT_NE(Parse({"--web-admin", QString(200, 'x')}).error.find("..."), std::string::npos);
}

TEST(LoginGuard, EveryFifthFailureLocksOutDoublingToAnHourThenForgets) {
    LoginGuard guard;
    int64_t now = 0;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(guard.RecordFailure("a", now), 0);
    EXPECT_EQ(guard.LockedForMs("a", now), 0);
    EXPECT_EQ(guard.RecordFailure("a", now), 60'000);
    EXPECT_EQ(guard.LockedForMs("a", now + 59'000), 1'000);
    EXPECT_EQ(guard.LockedForMs("b", now), 0);  // per address
    std::vector<int64_t> lockouts;
    for (int round = 0; round < 8; ++round) {
        now += guard.LockedForMs("a", now);
        for (int i = 0; i < 4; ++i) guard.RecordFailure("a", now);
        lockouts.push_back(guard.RecordFailure("a", now));
    }
    EXPECT_EQ(lockouts, (std::vector<int64_t>{120'000, 240'000, 480'000, 960'000, 1'920'000,
                                              3'600'000, 3'600'000, 3'600'000}));
    // An hour without a failure after the lockout ends: a fresh start.
    now += 3'600'000 + 3'600'000;
    for (int i = 0; i < 4; ++i) guard.RecordFailure("a", now);
    EXPECT_EQ(guard.RecordFailure("a", now), 60'000);
    guard.RecordSuccess("a");
    EXPECT_EQ(guard.LockedForMs("a", now), 0);

    LoginGuard full(3);  // a full table lets the oldest go
    for (int i = 0; i < 5; ++i) full.RecordFailure("old", 0);
    for (const char* address : {"b", "c", "d"}) full.RecordFailure(address, 10);
    EXPECT_EQ(full.Size(), 3u);
    EXPECT_EQ(full.LockedForMs("old", 40), 0);
}

TEST(SessionStore, SessionsEndIdleOldAtLogoutAndBeyondSixteen) {
    SessionStore store;
    const std::string id = store.Create("192.0.2.1", 0).id;
    EXPECT_EQ(id.size(), 64u);
    EXPECT_NE(store.Use(id, SessionStore::kIdleMs - 1), nullptr);
    EXPECT_EQ(store.Use(id, 2 * SessionStore::kIdleMs - 1), nullptr);
    const std::string used = store.Create("192.0.2.1", 0).id;  // kept busy, until its life ends
    for (int64_t now = 0; now < SessionStore::kLifeMs; now += SessionStore::kIdleMs - 1)
        ASSERT_NE(store.Use(used, now), nullptr) << now;
    EXPECT_NE(store.Use(used, SessionStore::kLifeMs - 1), nullptr);
    EXPECT_EQ(store.Use(used, SessionStore::kLifeMs), nullptr);
    EXPECT_EQ(store.Size(), 0u);

    std::set<std::string> ids, tags;
    std::vector<WebSession> ended;
    for (int i = 0; i < 17; ++i) {
        const WebSession& session = store.Create("192.0.2.1", i, &ended);
        ids.insert(session.id);
        tags.insert(session.tag);
    }
    EXPECT_EQ(ids.size(), 17u);
    EXPECT_EQ(store.Size(), SessionStore::kMaxSessions);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].createdMs, 0);  // the oldest went
    EXPECT_EQ(store.EndAll().size(), 16u);
    EXPECT_EQ(store.Size(), 0u);
}

// The accounts outlive a restart in a file only the server's user may read, hashed; bad input
// and a file that is not ours change nothing.
TEST(AccountStore, KeepsHashedAccountsInAnOwnerOnlyFileAndRefusesBadInput) {
    const std::string path = testing::TempDir() + "admins_" + std::to_string(getpid());
    std::remove(path.c_str());
    AccountStore store(path);
    EXPECT_EQ(store.Load(), "");  // none yet
    const struct {
        const char *name, *role, *password;
    } refused[] = {
        {"", "admin", "longenough"},
        {"Owner", "admin", "longenough"},
        {"a b", "admin", "longenough"},
        {"anna", "owner", "longenough"},
        {"anna", "admin", "seven77"},
        {"anna", "admin", "tab\there1"},
        {"x23456789x123456789x123456789xyz3", "viewer", "longenough"},
    };
    for (const auto& bad : refused)
        EXPECT_NE(store.Put(bad.name, bad.role, bad.password), "") << bad.name << " " << bad.role;
    EXPECT_TRUE(store.Accounts().empty());

    ASSERT_EQ(store.Put("anna", "moderator", "correct horse"), "");
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::stringstream text;
    text << std::ifstream(path).rdbuf();
    EXPECT_EQ(text.str().find("correct horse"), std::string::npos);
    EXPECT_NE(text.str().find("$argon2id$"), std::string::npos);

    AccountStore restarted(path);
    ASSERT_EQ(restarted.Load(), "");
    const std::optional<Account> anna = restarted.Find("anna");
    ASSERT_TRUE(anna);
    EXPECT_EQ(anna->role, Role::Moderator);
    EXPECT_TRUE(AccountStore::VerifyPassword(anna->hash, "correct horse"));
    EXPECT_FALSE(AccountStore::VerifyPassword(anna->hash, "correct horsE"));
    EXPECT_TRUE(restarted.Remove("anna"));
    EXPECT_FALSE(restarted.Remove("anna"));

    std::ofstream(path) << "{\"accounts\":[{\"name\":\"x y\",\"role\":\"admin\",\"hash\":\"h\"}]}";
    chmod(path.c_str(), 0600);
    EXPECT_NE(restarted.Load(), "");
    EXPECT_TRUE(restarted.Accounts().empty());
    chmod(path.c_str(), 0644);  // others may read it: not used
    EXPECT_NE(restarted.Load(), "");
    std::remove(path.c_str());
}

TEST(TokenStore, MatchesOnlyItsOwnTokensAndKeepsThemHashedAcrossARestart) {
    const std::string path = testing::TempDir() + "tokens_" + std::to_string(getpid());
    std::remove(path.c_str());
    TokenStore store(path);
    EXPECT_NE(store.Make("", 0).problem, "");
    EXPECT_NE(store.Make(QString(65, 'x'), 0).problem, "");
    const TokenStore::Made one = store.Make("prometheus", 1700000000);
    const TokenStore::Made two = store.Make("grafana", 1700000001);
    ASSERT_EQ(one.problem, "");
    EXPECT_EQ(one.token.size(), 64u);
    EXPECT_NE(one.token, two.token);
    TokenStore restarted(path);
    ASSERT_EQ(restarted.Load(), "");
    EXPECT_EQ(restarted.Match(one.token), one.entry.id);
    EXPECT_EQ(restarted.Match(two.token), two.entry.id);
    EXPECT_FALSE(restarted.Match(one.token.substr(1)));
    EXPECT_FALSE(restarted.Match(""));
    EXPECT_TRUE(restarted.Remove(one.entry.id));
    EXPECT_FALSE(restarted.Match(one.token));
    EXPECT_EQ(restarted.Match(two.token), two.entry.id);
    std::remove(path.c_str());
}

TEST(RequestRules, HostsAreTheMachinesOwnNamesWithTheServersPort) {
    HostPolicy policy;
    policy.port = 8080;
    policy.ownAddresses = {"192.0.2.10", "2001:db8::10"};
    policy.names = {"admin.example.org"};
    for (const char* host :
         {"127.0.0.1:8080", "127.1.2.3:8080", "localhost:8080", "LOCALHOST.:8080",
          "a.b.localhost:8080", "[::1]:8080", "192.0.2.10:8080", "[2001:db8::10]:8080",
          "admin.example.org:8080", "admin.example.org.:8080"})
        EXPECT_TRUE(HostAllowed(host, policy)) << host;
    for (const char* host :
         {"", "127.0.0.1", "127.0.0.1:80", "127.0.0.1:8080x", "evil.example:8080",
          "localhost.evil.example:8080", "192.0.2.11:8080", "::1:8080", "[::1]", "[localhost]:8080",
          "example.org:8080", "127.0.0.1:08080x"})
        EXPECT_FALSE(HostAllowed(host, policy)) << host;
    policy.port = 80;
    EXPECT_TRUE(HostAllowed("localhost", policy));
    policy.port = 443;
    policy.tls = true;
    EXPECT_TRUE(HostAllowed("localhost", policy));
}

TEST(RequestRules, AChangeComesFromTheOwnOriginPortAndSchemeIncluded) {
    using Text = std::optional<std::string_view>;
    const auto same = [](Text origin, Text referer = {}, Text site = {}, bool tls = false) {
        return SameOriginChange("127.0.0.1:8080", tls, origin, referer, site);
    };
    EXPECT_TRUE(same("http://127.0.0.1:8080"));
    EXPECT_FALSE(same("http://127.0.0.1:8080", {}, {}, true));
    EXPECT_FALSE(same("http://127.0.0.1:8081"));
    EXPECT_FALSE(same("null", "http://127.0.0.1:8080/"));
    EXPECT_TRUE(same({}, "http://127.0.0.1:8080/page?x"));
    EXPECT_FALSE(same({}, "http://127.0.0.1:8080@evil/"));
    EXPECT_TRUE(same({}, {}, "same-origin"));
    EXPECT_FALSE(same({}, {}, "same-site"));
    EXPECT_FALSE(same({}));
    EXPECT_TRUE(IsJsonContentType("Application/JSON; charset=utf-8"));
    EXPECT_FALSE(IsJsonContentType("application/jsonp"));
}

TEST(RequestRules, AddressesAreKeyedAndProxiesBelievedOnlyWhenTrusted) {
    EXPECT_EQ(AddressKey("192.0.2.7"), "192.0.2.7");
    EXPECT_EQ(AddressKey("::ffff:192.0.2.7"), "192.0.2.7");
    EXPECT_EQ(AddressKey("2001:db8:1:2:aaaa::1"), "2001:db8:1:2::/64");
    EXPECT_EQ(AddressKey("2001:db8:1:2:bbbb::9"), AddressKey("2001:db8:1:2:aaaa::1"));
    // Anyone on the machine has every loopback address.
    for (const char* loopback : {"127.0.0.2", "127.255.0.9", "::1", "::ffff:127.0.0.3"})
        EXPECT_EQ(AddressKey(loopback), AddressKey("127.0.0.1")) << loopback;
    EXPECT_NE(AddressKey("128.0.0.1"), AddressKey("127.0.0.1"));
    EXPECT_EQ(ClientAddress("192.0.2.1", "", "198.51.100.1"), "192.0.2.1");
    EXPECT_EQ(ClientAddress("192.0.2.1", "192.0.2.2", "198.51.100.1"), "192.0.2.1");
    EXPECT_EQ(ClientAddress("192.0.2.2", "192.0.2.2", "203.0.113.1, 198.51.100.1"), "198.51.100.1");
    EXPECT_EQ(ClientAddress("192.0.2.2", "192.0.2.2", "not-an-address"), "192.0.2.2");
    EXPECT_EQ(CookieValue("a=1; tarnwick_session_80=xyz; b=2", "tarnwick_session_80"), "xyz");
    EXPECT_EQ(CookieValue("tarnwick_session_8080=xyz", "tarnwick_session_80"), "");
}

TEST(RequestRules, AConsoleQueryIsAfterAndRunOnceEachOrMalformed) {
    const struct {
        const char* query;
        bool good;
        uint64_t after;
        const char* run;
    } cases[] = {
        {"", true, 0, ""},
        {"after=0", true, 0, ""},
        {"after=42&run=0123456789abcdef", true, 42, "0123456789abcdef"},
        {"run=ab&after=9999999999999999999", true, 9999999999999999999u, "ab"},
        {"x=1&after=3&y", true, 3, ""},
        {"after=", false, 0, ""},
        {"after=x", false, 0, ""},
        {"after=-1", false, 0, ""},
        {"after=+1", false, 0, ""},
        {"after=1 ", false, 0, ""},
        {"after=10000000000000000000", false, 0, ""},  // 20 digits
        {"after=1&after=2", false, 0, ""},
        {"run=ABC", false, 0, ""},
        {"run=a%20b", false, 0, ""},
    };
    for (const auto& test : cases) {
        const std::optional<ConsoleQuery> query = ParseConsoleQuery(test.query);
        ASSERT_EQ(query.has_value(), test.good) << test.query;
        if (!query) continue;
        EXPECT_EQ(query->after, test.after) << test.query;
        EXPECT_EQ(query->run, test.run) << test.query;
    }
    const ConsoleQuery query{42, "aa"};
    EXPECT_EQ(query.AfterIn("aa"), 42u);
    EXPECT_EQ(query.AfterIn("bb"), 0u);  // a new run numbers its lines from 1 again
    EXPECT_EQ((ConsoleQuery{42, ""}).AfterIn("bb"), 42u);
}

// Each case from an empty table of 6 slots, 4 for requests without a session, 2 of them per
// address. `open` and `ask` answer what had to close, "refused", or "" when nothing did.
TEST(ConnectionSlots, RoomIsMadeFromTheOldestIdleWithoutASessionOrRefused) {
    std::unique_ptr<ConnectionSlots> table;
    const auto said = [](const ConnectionSlots::Closing& closing) {
        if (!closing) return std::string("refused");
        std::string ids;
        for (uint64_t id : *closing) ids += (ids.empty() ? "" : " ") + std::to_string(id);
        return ids;
    };
    const auto open = [&](uint64_t id, const char* key, bool shared = false) {
        return said(table->Open(id, key, shared));
    };
    const auto ask = [&](uint64_t id, bool session = false) {
        return said(table->Request(id, session));
    };
    // Requests without a session on these connections, in order.
    const auto asks = [&](std::initializer_list<uint64_t> ids) {
        std::string answers;
        for (uint64_t id : ids) answers += (id == *ids.begin() ? "" : "|") + ask(id);
        return answers;
    };
    const auto fresh = [&] {
        table = std::make_unique<ConnectionSlots>(ConnectionSlots::Limits{6, 4, 2});
    };

    fresh();  // an address's share: its oldest idle request goes, one in flight never
    for (uint64_t id : {1, 2, 3}) EXPECT_EQ(open(id, "a"), "");
    EXPECT_EQ(asks({1, 2, 3}), "||1");
    table->SetBusy(2, true);
    table->SetBusy(3, true);
    EXPECT_EQ(open(4, "a"), "");
    EXPECT_EQ(ask(4), "refused");
    EXPECT_EQ(table->Size(), 2u);

    fresh();  // a session counts in no share and never goes; the total is weighed at the accept
    for (uint64_t id : {1, 2, 3}) EXPECT_EQ(open(id, "a"), "");
    EXPECT_EQ(ask(1, true) + "/" + asks({2, 3}), "/|");
    for (uint64_t id : {4, 5, 6}) EXPECT_EQ(open(id, "b"), "");
    EXPECT_EQ(open(7, "c"), "2");
    EXPECT_EQ(open(8, "b"), "4");  // its own address's first
    EXPECT_EQ(open(9, "b"), "5");
    for (uint64_t id : {3, 6, 7, 8, 9}) ask(id, true);
    EXPECT_EQ(open(10, "c"), "refused");

    fresh();  // four without a session in all: the oldest idle of any address goes
    for (uint64_t id : {1, 2, 3, 4, 5}) EXPECT_EQ(open(id, std::to_string(id).c_str()), "");
    EXPECT_EQ(asks({1, 2, 3, 4, 5}), "||||1");

    fresh();  // a trusted proxy speaks for many: no share of its own
    for (uint64_t id : {1, 2, 3}) EXPECT_EQ(open(id, "p", true), "");
    EXPECT_EQ(asks({1, 2, 3}), "||");

    fresh();  // a session that ended is weighed again at its next request
    for (uint64_t id : {1, 2, 3}) EXPECT_EQ(open(id, "a"), "");
    EXPECT_EQ(ask(1, true) + "/" + asks({2, 3}), "/|");
    table->SessionEnded(1);
    EXPECT_EQ(ask(1), "2");
}

// JSON lines in a file only its owner may read, an older one included; after a rotation or a
// deletion the next line goes to a new file at the path; one that cannot be written is counted.
TEST(AuditLog, ALineAfterARotationOrADeletionGoesToANewFileAtThePath) {
    const std::string path = testing::TempDir() + "audit_rules_test.log";
    const auto lines = [](const std::string& file) {
        std::ifstream in(file);
        std::vector<QJsonObject> all;
        for (std::string line; std::getline(in, line);)
            all.push_back(QJsonDocument::fromJson(QByteArray::fromStdString(line)).object());
        return all;
    };
    const auto mode = [](const std::string& file) {
        struct stat info {};
        return ::stat(file.c_str(), &info) == 0 ? info.st_mode & 0777 : 0u;
    };
    std::remove(path.c_str());
    std::ofstream(path) << "{\"old\":1}\n";
    chmod(path.c_str(), 0644);
    AuditLog log(path);
    ASSERT_TRUE(log.Record({"192.0.2.1", "a1b2c3", "command", "done", "say \"hi\"\n\xe9"}, 0));
    ASSERT_TRUE(log.Record({"192.0.2.1", "", "login", "wrong password", ""}, 1500));
    EXPECT_EQ(mode(path), 0600u);
    const std::vector<QJsonObject> written = lines(path);
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(written[1]["time"].toString(), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(written[1]["detail"].toString(), QString::fromUtf8("say \"hi\"\n\xc3\xa9"));
    EXPECT_EQ(written[1]["session"].toString(), "a1b2c3");
    EXPECT_FALSE(written[2].contains("session"));

    ASSERT_EQ(std::rename(path.c_str(), (path + ".1").c_str()), 0);
    ASSERT_TRUE(log.Record({"b", "", "login", "ok", ""}, 0));
    EXPECT_EQ(lines(path + ".1").size(), 3u);
    EXPECT_EQ(lines(path).size(), 1u);
    std::remove(path.c_str());
    ASSERT_TRUE(log.Record({"c", "", "login", "ok", ""}, 0));
    EXPECT_EQ(lines(path).size(), 1u);
    EXPECT_EQ(mode(path), 0600u);

    // Something that cannot be written in its place: counted, and written again once it goes.
    std::remove(path.c_str());
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    EXPECT_FALSE(log.Record({"d", "", "login", "ok", ""}, 0));
    EXPECT_EQ(log.WriteFailures(), 1u);
    rmdir(path.c_str());
    EXPECT_TRUE(log.Record({"e", "", "login", "ok", ""}, 0));
    EXPECT_EQ(log.WriteFailures(), 1u);
    std::remove(path.c_str());
    std::remove((path + ".1").c_str());
}

}  // namespace
