#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

struct sockaddr;

// Posted on the main thread, with the NSQReachability object as sender and no user information,
// whenever the platform reports a change of the watched target's reachability, whether or not
// the status value changed. The name is spelled so on purpose: observers look for it as it stands.
inline constexpr const char* NSQReachabiltyDidChangeNotification = "NSQReachabiltyDidChange";

enum NSQReachabilityStatus : std::int32_t {
    NSQReachabilityStatusNotReachable = 0,
    NSQReachabilityStatusWiFi = 1,
    NSQReachabilityStatusWWAN = 2,
};

// The platform's reachability flags, by bit value.
using NSQReachabilityFlags = std::uint32_t;
inline constexpr NSQReachabilityFlags NSQReachabilityFlagReachable = 0x2;
inline constexpr NSQReachabilityFlags NSQReachabilityFlagConnectionRequired = 0x4;
inline constexpr NSQReachabilityFlags NSQReachabilityFlagConnectionOnTraffic = 0x8;
inline constexpr NSQReachabilityFlags NSQReachabilityFlagInterventionRequired = 0x10;
inline constexpr NSQReachabilityFlags NSQReachabilityFlagConnectionOnDemand = 0x20;
inline constexpr NSQReachabilityFlags NSQReachabilityFlagIsDirect = 0x20000;
inline constexpr NSQReachabilityFlags NSQReachabilityFlagIsWWAN = 0x40000;

// What one NSQReachability watches: an IPv4 or IPv6 address, or a host name.
struct NSQReachabilityTarget {
    enum class Kind { IPv4, IPv6, HostName };
    Kind kind = Kind::IPv4;
    // The address bytes in network order (the first four for IPv4).
    std::array<std::uint8_t, 16> address{};
    std::uint16_t port = 0; // host order
    std::string hostName;

    // 0.0.0.0: "any network at all".
    bool isZeroAddress() const;
};

// The platform's side of one watched target: reads its flags and reports changes. The game's
// backend asks QNetworkInformation and, where Qt has no backend or does not know, the kernel's
// routing tables; tests put a scripted one in its place.
class NSQReachabilityBackend {
public:
    virtual ~NSQReachabilityBackend() = default;
    // The current flags; none when they cannot be read.
    virtual std::optional<NSQReachabilityFlags> flags() = 0;
    // Starts calling `changed` on the main thread at every change the platform reports; an empty
    // function stops the reports. Called on the main thread.
    virtual void setChangeHandler(std::function<void()> changed) = 0;
};

using NSQReachabilityBackendFactory = std::function<std::unique_ptr<NSQReachabilityBackend>(const NSQReachabilityTarget& target)>;

// One watched network target. The change notices run from the initialiser until the object goes
// away; they are delivered on the main thread, so the object is made on the main thread.
class NSQReachability : public std::enable_shared_from_this<NSQReachability> {
public:
    // None when the platform makes no reachability object for the address (or the address is of
    // a family other than IPv4 and IPv6).
    static std::shared_ptr<NSQReachability> initWithAddress(const sockaddr* address);
    // initWithAddress with the IPv4 address 0.0.0.0, port 0.
    static std::shared_ptr<NSQReachability> initForInternetConnection();
    // initWithAddress with the IPv4 address 169.254.0.0; the status then follows localWiFiStatusForFlags.
    static std::shared_ptr<NSQReachability> initForLocalWiFi();
    // The text read as a dotted IPv4 address; none when it is not one.
    static std::shared_ptr<NSQReachability> initWithIPAddress(const std::string& address, std::uint16_t port);
    static std::shared_ptr<NSQReachability> initWithHostName(const std::string& hostName);

    ~NSQReachability();
    NSQReachability(const NSQReachability&) = delete;
    NSQReachability& operator=(const NSQReachability&) = delete;

    // Starts, respectively stops, the change notices; the initialisers start them. Main thread.
    void beginNotifications();
    void stopNotifications();

    // NotReachable whenever the flags cannot be read.
    NSQReachabilityStatus status() const;
    static NSQReachabilityStatus localWiFiStatusForFlags(NSQReachabilityFlags flags);
    static NSQReachabilityStatus networkStatusForFlags(NSQReachabilityFlags flags);

    bool localWifi() const { return m_localWifi; }
    const NSQReachabilityTarget& target() const { return m_target; }

    // "<NSQReachability 0x...: status: WiFi>".
    std::string description() const;
    // "Not Reachable", "WiFi", "WWAN"; none for any other value.
    static std::optional<std::string> descriptionForStatus(std::int32_t status);

    // Replaces the platform's backend for objects made from now on (tests); an empty function puts
    // the platform's back. A factory that answers nullptr makes the initialisers answer none.
    static void setBackendFactory(NSQReachabilityBackendFactory factory);
    // The platform's backend for a target.
    static std::unique_ptr<NSQReachabilityBackend> makePlatformBackend(const NSQReachabilityTarget& target);

private:
    struct Key {};

public:
    NSQReachability(Key, NSQReachabilityTarget target, std::unique_ptr<NSQReachabilityBackend> backend);

private:
    static std::shared_ptr<NSQReachability> make(NSQReachabilityTarget target);
    void backendReportedChange();

    NSQReachabilityTarget m_target;
    std::unique_ptr<NSQReachabilityBackend> m_backend;
    bool m_localWifi = false;
};

// The kernel's routing tables as the fallback backend reads them (/proc/net/route and
// /proc/net/ipv6_route), so that their reading can be tested with tables of our own.
namespace NSQReachabilityRoutes {

// The flags a target has by the tables: reachable when an active route other than the loopback's
// covers it (for 0.0.0.0 and host names: a default route of either family), and direct when that
// route needs no gateway. None when neither table could be read.
std::optional<NSQReachabilityFlags> flagsForTarget(const NSQReachabilityTarget& target, const std::optional<std::string>& ipv4RouteTable,
                                                   const std::optional<std::string>& ipv6RouteTable);
// The same from the system's tables.
std::optional<NSQReachabilityFlags> flagsForTarget(const NSQReachabilityTarget& target);

} // namespace NSQReachabilityRoutes
