/*
 * Checks how reachability flags become a status, how changes become notices, and how the kernel's
 * routing tables become flags. Most of the object tests run on a scripted network, which has to
 * exist before the reachability objects are made because it supplies their backends. The route
 * tests pass table text straight to the parser, so they don't depend on the machine. One last test
 * uses the platform's own backend and therefore accepts whichever status the machine has.
 */
#include "NSQReachability.h"
#include "ZEQNotificationCenter.h"
#include "ZEQScriptedReachability.h"
#include "ZEQTestSupport.h"

#include <cstdio>
#include <fstream>

namespace {

// Short names keep the case tables below readable; the values are the library's own flags and are
// combined with a bitwise or.
constexpr NSQReachabilityFlags kReachable = NSQReachabilityFlagReachable;
constexpr NSQReachabilityFlags kRequired = NSQReachabilityFlagConnectionRequired;
constexpr NSQReachabilityFlags kOnTraffic = NSQReachabilityFlagConnectionOnTraffic;
constexpr NSQReachabilityFlags kOnDemand = NSQReachabilityFlagConnectionOnDemand;
constexpr NSQReachabilityFlags kIntervention = NSQReachabilityFlagInterventionRequired;
constexpr NSQReachabilityFlags kDirect = NSQReachabilityFlagIsDirect;
constexpr NSQReachabilityFlags kWWAN = NSQReachabilityFlagIsWWAN;

std::string addressText(const void* pointer)
{
    // A 64-bit pointer takes at most 18 characters here, 0x and 16 hex digits, so 32 bytes hold it
    // with its terminator.
    char text[32];
    std::snprintf(text, sizeof text, "%p", pointer);
    return text;
}

// Counts the change notices of one sender while it exists.
struct NoticeCounter {
    // The observer captures this, so a counter must stay where it was built and not be copied or
    // moved. The sender is held only as a raw pointer, which lets a test check that dropping its
    // own reference destroys the sender.
    explicit NoticeCounter(const std::shared_ptr<NSQReachability>& sender)
        : token(ZEQNotificationCenter::defaultCenter().addObserverForName(
            NSQReachabiltyDidChangeNotification, sender.get(), [this, expected = sender.get()](const ZEQNotification& notice) {
                ++count;
                // One notice from a wrong sender, or one with user info, turns this false for
                // good, so a later correct notice cannot hide it.
                sameSender = sameSender && notice.object.get() == expected && notice.userInfo.empty();
            }))
    {
    }
    int count = 0;
    bool sameSender = true;
    // Declared last so that the count and the flag are initialised before the observer is
    // registered and can write to them.
    ZEQObserverToken token;
};

// The kernel's tables as a machine with a gateway on eth0 shows them: a default route, the route
// of its own subnet, and the loopback's rejecting IPv6 default.
const char* kIPv4Header = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
// Addresses and masks are hex with the bytes in reverse order, as a little-endian machine prints
// them: 010200C0 is 192.0.2.1. Destination and mask are both zero, which makes this the default
// route. Flags 0003 mean up and through a gateway.
const char* kIPv4Default = "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n";
const char* kIPv4Subnet = "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n";
const char* kIPv4LinkLocal = "wlan0\t0000FEA9\t00000000\t0001\t0\t0\t1000\t0000FFFF\t0\t0\t0\n";
// The same default route without the up bit: flags 0002 instead of 0003. It must not count as a
// way out.
const char* kIPv4DefaultDown = "eth0\t00000000\t010200C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n";
const char* kIPv6Default =
    "00000000000000000000000000000000 00 00000000000000000000000000000000 00 fd000000000000000000000000000001 00000400 00000002 "
    "00000000 00000003     eth0\n";
// Its all-zero destination with prefix length 00 matches every address, just as a real default
// route does. Only the rest of the line tells them apart: the flags lack the lowest bit, which
// both eth0 lines set, and the interface is lo.
const char* kIPv6LoopbackReject =
    "00000000000000000000000000000000 00 00000000000000000000000000000000 00 00000000000000000000000000000000 ffffffff 00000001 "
    "00000000 00200200       lo\n";
// The prefix length is hex too: 40 is 64 bits, so this covers the addresses that start with
// fd00:0:0:0.
const char* kIPv6Subnet =
    "fd000000000000000000000000000000 40 00000000000000000000000000000000 00 00000000000000000000000000000000 00000100 00000001 "
    "00000000 00000001     eth0\n";

NSQReachabilityTarget ipv4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d)
{
    // The kind stays at its default, which the tests below rely on being IPv4.
    NSQReachabilityTarget target;
    target.address = {a, b, c, d};
    return target;
}

} // namespace

TEST(NSQReachability, StatusFollowsTheFlags)
{
    struct Case {
        const char* name;
        NSQReachabilityFlags flags;
        NSQReachabilityStatus network;
        NSQReachabilityStatus localWiFi;
    };
    // Without the reachable flag nothing else counts. WWAN is decided before a required connection
    // is looked at. A required connection gives WiFi only if it is made on traffic or on demand
    // and the user need not act: required with on traffic is WiFi, and adding intervention makes
    // it not reachable. Intervention without a required connection changes nothing. The local WiFi
    // status asks for reachable and direct together.
    const Case cases[] = {
        {"nothing", 0, NSQReachabilityStatusNotReachable, NSQReachabilityStatusNotReachable},
        {"not reachable but WWAN", kWWAN | kDirect, NSQReachabilityStatusNotReachable, NSQReachabilityStatusNotReachable},
        {"reachable", kReachable, NSQReachabilityStatusWiFi, NSQReachabilityStatusNotReachable},
        {"reachable and direct", kReachable | kDirect, NSQReachabilityStatusWiFi, NSQReachabilityStatusWiFi},
        {"reachable over WWAN", kReachable | kWWAN, NSQReachabilityStatusWWAN, NSQReachabilityStatusNotReachable},
        {"WWAN wins over connection required", kReachable | kWWAN | kRequired, NSQReachabilityStatusWWAN,
         NSQReachabilityStatusNotReachable},
        {"connection required", kReachable | kRequired, NSQReachabilityStatusNotReachable, NSQReachabilityStatusNotReachable},
        {"required, made on traffic", kReachable | kRequired | kOnTraffic, NSQReachabilityStatusWiFi, NSQReachabilityStatusNotReachable},
        {"required, made on demand", kReachable | kRequired | kOnDemand, NSQReachabilityStatusWiFi, NSQReachabilityStatusNotReachable},
        {"required, on traffic, user must act", kReachable | kRequired | kOnTraffic | kIntervention, NSQReachabilityStatusNotReachable,
         NSQReachabilityStatusNotReachable},
        {"user must act but nothing required", kReachable | kIntervention, NSQReachabilityStatusWiFi, NSQReachabilityStatusNotReachable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NSQReachability::networkStatusForFlags(c.flags), c.network);
        EXPECT_EQ(NSQReachability::localWiFiStatusForFlags(c.flags), c.localWiFi);
    }
}

TEST(NSQReachability, StatusAndDescriptionOfAWatchedTarget)
{
    ZEQTest::ScriptedReachability network;
    auto internet = NSQReachability::initForInternetConnection();
    auto localWiFi = NSQReachability::initForLocalWiFi();
    ASSERT_TRUE(internet && localWiFi);
    EXPECT_FALSE(internet->localWifi());
    EXPECT_TRUE(localWiFi->localWifi());

    struct Case {
        const char* name;
        std::optional<NSQReachabilityFlags> flags;
        NSQReachabilityStatus internet;
        NSQReachabilityStatus localWiFi;
        const char* text;
    };
    // Flags of zero and no flags at all are different inputs: the first is an answer from the
    // network, the second a failed reading. Both have to end as not reachable.
    const Case cases[] = {
        {"WiFi", kReachable | kDirect, NSQReachabilityStatusWiFi, NSQReachabilityStatusWiFi, "WiFi"},
        {"WWAN", kReachable | kWWAN, NSQReachabilityStatusWWAN, NSQReachabilityStatusNotReachable, "WWAN"},
        {"offline", NSQReachabilityFlags{0}, NSQReachabilityStatusNotReachable, NSQReachabilityStatusNotReachable, "Not Reachable"},
        {"flags unreadable", std::nullopt, NSQReachabilityStatusNotReachable, NSQReachabilityStatusNotReachable, "Not Reachable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both objects were made before the loop, so a status kept from their creation would fail
        // from the second case on.
        network.setFlags(c.flags);
        EXPECT_EQ(internet->status(), c.internet);
        EXPECT_EQ(localWiFi->status(), c.localWiFi);
        EXPECT_EQ(internet->description(), "<NSQReachability " + addressText(internet.get()) + ": status: " + c.text + ">");
    }
}

TEST(NSQReachability, DescriptionForStatus)
{
    EXPECT_EQ(NSQReachability::descriptionForStatus(0), "Not Reachable");
    EXPECT_EQ(NSQReachability::descriptionForStatus(1), "WiFi");
    EXPECT_EQ(NSQReachability::descriptionForStatus(2), "WWAN");
    // Only 0 to 2 have a text; a number on either side of that range gives no value instead of a
    // made-up name.
    EXPECT_EQ(NSQReachability::descriptionForStatus(3), std::nullopt);
    EXPECT_EQ(NSQReachability::descriptionForStatus(-1), std::nullopt);
}

TEST(NSQReachability, InitialisersWatchTheirTargets)
{
    ZEQTest::ScriptedReachability network;
    // Each object is dropped at the end of its statement, yet its target is still listed below, so
    // the scripted network records what was asked for and not just what is still watched.
    ASSERT_TRUE(NSQReachability::initForInternetConnection());
    ASSERT_TRUE(NSQReachability::initForLocalWiFi());
    ASSERT_TRUE(NSQReachability::initWithIPAddress("192.0.2.7", 8080));
    ASSERT_TRUE(NSQReachability::initWithHostName("content.example"));
    // An address of three parts, a host name in place of an address and an empty host name are
    // refused. None of them may reach the backend, which is why four targets are expected after
    // seven calls.
    EXPECT_FALSE(NSQReachability::initWithIPAddress("192.0.2", 80));
    EXPECT_FALSE(NSQReachability::initWithIPAddress("content.example", 80));
    EXPECT_FALSE(NSQReachability::initWithHostName(""));

    auto targets = network.targets();
    ASSERT_EQ(targets.size(), 4u);
    EXPECT_TRUE(targets[0].isZeroAddress());
    EXPECT_EQ(targets[0].port, 0);
    EXPECT_EQ(targets[1].kind, NSQReachabilityTarget::Kind::IPv4);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ((std::array<std::uint8_t, 4>{targets[1].address[0], targets[1].address[1], targets[1].address[2], targets[1].address[3]}),
              (std::array<std::uint8_t, 4>{169, 254, 0, 0}));
    EXPECT_EQ((std::array<std::uint8_t, 4>{targets[2].address[0], targets[2].address[1], targets[2].address[2], targets[2].address[3]}),
              (std::array<std::uint8_t, 4>{192, 0, 2, 7}));
    EXPECT_EQ(targets[2].port, 8080);
    EXPECT_EQ(targets[3].kind, NSQReachabilityTarget::Kind::HostName);
    EXPECT_EQ(targets[3].hostName, "content.example");
}

TEST(NSQReachability, PlatformThatMakesNoObjectGivesNone)
{
    ZEQTest::ScriptedReachability network;
    // With no backend the initialisers have to return null, not an object that can never report.
    network.refuseBackends(true);
    EXPECT_FALSE(NSQReachability::initForInternetConnection());
    EXPECT_FALSE(NSQReachability::initWithHostName("content.example"));
}

TEST(NSQReachability, EveryReportedChangeIsPostedUntilTheNoticesStop)
{
    ZEQTest::ScriptedReachability network;
    auto reachability = NSQReachability::initForInternetConnection();
    ASSERT_TRUE(reachability);
    NoticeCounter notices(reachability);

    network.change(kReachable); // reported although the status stays "WiFi"
    network.change(kReachable | kWWAN);
    network.goOffline();
    EXPECT_EQ(notices.count, 3);
    EXPECT_TRUE(notices.sameSender);

    // Stopping must be reversible: the change to online goes uncounted, and after notifications
    // begin again the next change brings the count from 3 to 4.
    reachability->stopNotifications();
    network.goOnline();
    EXPECT_EQ(notices.count, 3);
    reachability->beginNotifications();
    network.goOffline();
    EXPECT_EQ(notices.count, 4);

    // The backend does not keep the object alive, and its teardown ends the notices.
    std::weak_ptr<NSQReachability> weak = reachability;
    notices.token->remove();
    // This is the last owning reference, since the counter holds a raw pointer. If the backend or
    // its callback owned the object too, the weak pointer would not expire and a watcher would be
    // left.
    reachability.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(network.watcherCount(), 0u);
}

TEST(NSQReachabilityRoutes, RoutingTablesDecideTheFlags)
{
    const std::string ipv4Default = std::string(kIPv4Header) + kIPv4Default + kIPv4Subnet;
    const std::string ipv4SubnetOnly = std::string(kIPv4Header) + kIPv4Subnet;
    const std::string ipv4LinkLocal = std::string(kIPv4Header) + kIPv4Default + kIPv4LinkLocal;
    const std::string ipv4DefaultDown = std::string(kIPv4Header) + kIPv4DefaultDown + kIPv4Subnet;
    // The subnet line comes first in both IPv6 tables, so the parser has to read past a route that
    // does not match.
    const std::string ipv6Default = std::string(kIPv6Subnet) + kIPv6Default + kIPv6LoopbackReject;
    const std::string ipv6LoopbackOnly = std::string(kIPv6Subnet) + kIPv6LoopbackReject;

    NSQReachabilityTarget zero = ipv4(0, 0, 0, 0);
    NSQReachabilityTarget linkLocal = ipv4(169, 254, 0, 0);
    NSQReachabilityTarget host;
    host.kind = NSQReachabilityTarget::Kind::HostName;
    host.hostName = "content.example";
    NSQReachabilityTarget ipv6Neighbour;
    ipv6Neighbour.kind = NSQReachabilityTarget::Kind::IPv6;
    ipv6Neighbour.address = {0xfd, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9};

    struct Case {
        const char* name;
        NSQReachabilityTarget target;
        std::optional<std::string> ipv4Table;
        std::optional<std::string> ipv6Table;
        std::optional<NSQReachabilityFlags> flags;
    };
    const Case cases[] = {
        {"default route through a gateway", zero, ipv4Default, ipv6LoopbackOnly, kReachable},
        {"only the own subnet", zero, ipv4SubnetOnly, ipv6LoopbackOnly, NSQReachabilityFlags{0}},
        {"default route that is down", zero, ipv4DefaultDown, ipv6LoopbackOnly, NSQReachabilityFlags{0}},
        {"only an IPv6 default route", zero, ipv4SubnetOnly, ipv6Default, kReachable},
        {"the loopback's rejecting route is no way out", zero, std::nullopt, ipv6LoopbackOnly, NSQReachabilityFlags{0}},
        {"host names need a default route", host, ipv4Default, std::nullopt, kReachable},
        {"link-local network on the link", linkLocal, ipv4LinkLocal, ipv6LoopbackOnly, kReachable | kDirect},
        {"link-local address only through the gateway", linkLocal, ipv4Default, ipv6LoopbackOnly, kReachable},
        {"a subnet address is direct", ipv4(192, 0, 2, 44), ipv4SubnetOnly, std::nullopt, kReachable | kDirect},
        {"IPv6 neighbour on the subnet", ipv6Neighbour, std::nullopt, ipv6LoopbackOnly, kReachable | kDirect},
        {"empty tables", zero, std::string(kIPv4Header), std::string(), NSQReachabilityFlags{0}},
        {"no table readable", zero, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NSQReachabilityRoutes::flagsForTarget(c.target, c.ipv4Table, c.ipv6Table), c.flags);
    }
}

TEST(NSQReachabilityRoutes, GarbledLinesAreSkipped)
{
    // The line of X characters is the trap: its flags say up and its mask is zero, so a parser
    // that turned bad hex into 0 would see a default route and report reachable. The valid subnet
    // line at the end gives the zero address no way out, so the result is zero flags, and not an
    // absent value, because the tables were readable.
    const std::string ipv4Table = std::string(kIPv4Header) + "eth0 zz 00 0003\n" + "eth0\tXXXXXXXX\t0\t0003\t0\t0\t0\t00000000\n"
                                  + "short\n" + kIPv4Subnet;
    // The second line is one long run without blanks, so a length check alone would not show that
    // its fields are missing.
    const std::string ipv6Table = "0000 00 short\n" + std::string(93, 'f') + "\n";
    EXPECT_EQ(NSQReachabilityRoutes::flagsForTarget(ipv4(0, 0, 0, 0), ipv4Table, ipv6Table), NSQReachabilityFlags{0});
}

TEST(NSQReachability, PlatformBackendAnswersFromThisMachine)
{
    // Whatever this machine's network is, the platform's object is made on the main thread, reads
    // a status and describes it.
    auto reachability = NSQReachability::initForInternetConnection();
    ASSERT_TRUE(reachability);
    const auto status = reachability->status();
    EXPECT_TRUE(status == NSQReachabilityStatusNotReachable || status == NSQReachabilityStatusWiFi || status == NSQReachabilityStatusWWAN);
    EXPECT_NE(reachability->description().find(*NSQReachability::descriptionForStatus(status)), std::string::npos);
    // The overload without tables reads the machine's own. Where the IPv4 table can be opened
    // there must be an answer, even if it is zero flags; elsewhere nothing is claimed.
    if (std::ifstream("/proc/net/route")) {
        EXPECT_TRUE(NSQReachabilityRoutes::flagsForTarget(reachability->target()).has_value());
    }
}
