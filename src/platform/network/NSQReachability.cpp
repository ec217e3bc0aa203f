/*
 * Turns an address or host name into a watched target, pairs it with a backend and maps the
 * backend's flags to a status. The address initialisers funnel into initWithAddress, and from
 * there, like the host name one, into make, which picks the backend, builds the object and starts
 * its notices. A change report travels from the backend's handler to the notification center and
 * carries no status; status() reads the flags afresh at each call. The backend factory is shared
 * by the whole process and guarded by its own mutex.
 */
#include "NSQReachability.h"

#include "ZEQNotificationCenter.h"
#include "ZEQQueue.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

std::mutex& factoryMutex()
{
    static std::mutex mutex;
    return mutex;
}

NSQReachabilityBackendFactory& factorySlot()
{
    static NSQReachabilityBackendFactory factory;
    return factory;
}

NSQReachabilityTarget ipv4Target(in_addr address, std::uint16_t networkOrderPort)
{
    NSQReachabilityTarget target;
    target.kind = NSQReachabilityTarget::Kind::IPv4;
    std::memcpy(target.address.data(), &address.s_addr, 4);
    target.port = ntohs(networkOrderPort);
    return target;
}

} // namespace

bool NSQReachabilityTarget::isZeroAddress() const
{
    if (kind != Kind::IPv4)
        return false;
    return address[0] == 0 && address[1] == 0 && address[2] == 0 && address[3] == 0;
}

// MARK: - Creation

std::shared_ptr<NSQReachability> NSQReachability::initWithAddress(const sockaddr* address)
{
    // The family decides how many bytes are read below, so the pointer must lead to a whole
    // sockaddr_in or sockaddr_in6. Copying them out avoids reading through a cast pointer of
    // another type.
    if (!address)
        return nullptr;
    if (address->sa_family == AF_INET) {
        sockaddr_in ipv4{};
        std::memcpy(&ipv4, address, sizeof ipv4);
        return make(ipv4Target(ipv4.sin_addr, ipv4.sin_port));
    }
    if (address->sa_family == AF_INET6) {
        sockaddr_in6 ipv6{};
        std::memcpy(&ipv6, address, sizeof ipv6);
        NSQReachabilityTarget target;
        target.kind = NSQReachabilityTarget::Kind::IPv6;
        std::memcpy(target.address.data(), &ipv6.sin6_addr, 16);
        target.port = ntohs(ipv6.sin6_port);
        return make(target);
    }
    return nullptr;
}

std::shared_ptr<NSQReachability> NSQReachability::initForInternetConnection()
{
    sockaddr_in zero{};
    zero.sin_family = AF_INET;
    return initWithAddress(reinterpret_cast<const sockaddr*>(&zero));
}

std::shared_ptr<NSQReachability> NSQReachability::initForLocalWiFi()
{
    sockaddr_in linkLocal{};
    linkLocal.sin_family = AF_INET;
    linkLocal.sin_addr.s_addr = htonl(0xA9FE0000); // 169.254.0.0
    auto reachability = initWithAddress(reinterpret_cast<const sockaddr*>(&linkLocal));
    // Set after make has already started the notices; it only changes how status() reads the
    // flags, not what is watched.
    if (reachability)
        reachability->m_localWifi = true;
    return reachability;
}

std::shared_ptr<NSQReachability> NSQReachability::initWithIPAddress(const std::string& address, std::uint16_t port)
{
    sockaddr_in ipv4{};
    ipv4.sin_family = AF_INET;
    ipv4.sin_port = htons(port);
    // inet_pton answers 1 only for a full dotted address, so "localhost" and "::1" both give none
    // here.
    if (::inet_pton(AF_INET, address.c_str(), &ipv4.sin_addr) != 1)
        return nullptr;
    return initWithAddress(reinterpret_cast<const sockaddr*>(&ipv4));
}

std::shared_ptr<NSQReachability> NSQReachability::initWithHostName(const std::string& hostName)
{
    if (hostName.empty())
        return nullptr;
    NSQReachabilityTarget target;
    target.kind = NSQReachabilityTarget::Kind::HostName;
    target.hostName = hostName;
    return make(std::move(target));
}

std::shared_ptr<NSQReachability> NSQReachability::make(NSQReachabilityTarget target)
{
    // The factory is copied under the lock and called outside it, so it may itself call
    // setBackendFactory without deadlock.
    NSQReachabilityBackendFactory factory;
    {
        std::lock_guard lock(factoryMutex());
        factory = factorySlot();
    }
    // The backend is made before the target is moved into the object, since the factory reads it
    // by reference.
    auto backend = factory ? factory(target) : makePlatformBackend(target);
    if (!backend)
        return nullptr;
    auto reachability = std::make_shared<NSQReachability>(Key{}, std::move(target), std::move(backend));
    // Must wait until the shared pointer exists: inside the constructor weak_from_this() would
    // still be empty and the handler would never find the object.
    reachability->beginNotifications();
    return reachability;
}

NSQReachability::NSQReachability(Key, NSQReachabilityTarget target, std::unique_ptr<NSQReachabilityBackend> backend)
    : m_target(std::move(target))
    , m_backend(std::move(backend))
{
}

NSQReachability::~NSQReachability()
{
    stopNotifications();
}

void NSQReachability::setBackendFactory(NSQReachabilityBackendFactory factory)
{
    std::lock_guard lock(factoryMutex());
    factorySlot() = std::move(factory);
}

// MARK: - Notices

void NSQReachability::beginNotifications()
{
    if (!m_backend)
        return;
    // The backend does not keep the object alive: the object's teardown stops the notices.
    std::weak_ptr<NSQReachability> weakSelf = weak_from_this();
    m_backend->setChangeHandler([weakSelf] {
        if (auto reachability = weakSelf.lock())
            reachability->backendReportedChange();
    });
}

void NSQReachability::stopNotifications()
{
    if (m_backend)
        m_backend->setChangeHandler(nullptr);
}

void NSQReachability::backendReportedChange()
{
    // The handler holds a locked shared pointer during this call, so shared_from_this() has an
    // owner to share.
    ZEQNotificationCenter::defaultCenter().postNotificationName(NSQReachabiltyDidChangeNotification, shared_from_this());
}

// MARK: - Status

NSQReachabilityStatus NSQReachability::status() const
{
    std::optional<NSQReachabilityFlags> flags = m_backend ? m_backend->flags() : std::nullopt;
    if (!flags)
        return NSQReachabilityStatusNotReachable;
    return m_localWifi ? localWiFiStatusForFlags(*flags) : networkStatusForFlags(*flags);
}

NSQReachabilityStatus NSQReachability::localWiFiStatusForFlags(NSQReachabilityFlags flags)
{
    // Both bits are needed: 0x20002 gives WiFi, 0x2 alone NotReachable. The WWAN bit is not looked
    // at here.
    const NSQReachabilityFlags needed = NSQReachabilityFlagReachable | NSQReachabilityFlagIsDirect;
    return (flags & needed) == needed ? NSQReachabilityStatusWiFi : NSQReachabilityStatusNotReachable;
}

// The order of the tests matters: WWAN is decided before ConnectionRequired, so 0x40006 is WWAN.
// Without the WWAN bit, 0x6 is NotReachable, 0x26 (on demand) is WiFi, and 0x36 (intervention also
// required) is NotReachable again.
NSQReachabilityStatus NSQReachability::networkStatusForFlags(NSQReachabilityFlags flags)
{
    if (!(flags & NSQReachabilityFlagReachable))
        return NSQReachabilityStatusNotReachable;
    if (flags & NSQReachabilityFlagIsWWAN)
        return NSQReachabilityStatusWWAN;
    if (!(flags & NSQReachabilityFlagConnectionRequired))
        return NSQReachabilityStatusWiFi;
    // A connection that the system makes by itself, on traffic or on demand, counts as there
    // unless the user has to do something first.
    const bool automatic = flags & (NSQReachabilityFlagConnectionOnDemand | NSQReachabilityFlagConnectionOnTraffic);
    if (automatic && !(flags & NSQReachabilityFlagInterventionRequired))
        return NSQReachabilityStatusWiFi;
    return NSQReachabilityStatusNotReachable;
}

std::string NSQReachability::description() const
{
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(this));
    return "<NSQReachability " + std::string(address) + ": status: " + descriptionForStatus(status()).value_or("(null)") + ">";
}

// Takes a plain integer so that values outside the enum can be passed; they give none, which
// description() would print as "(null)".
std::optional<std::string> NSQReachability::descriptionForStatus(std::int32_t status)
{
    switch (status) {
    case NSQReachabilityStatusNotReachable:
        return "Not Reachable";
    case NSQReachabilityStatusWiFi:
        return "WiFi";
    case NSQReachabilityStatusWWAN:
        return "WWAN";
    default:
        return std::nullopt;
    }
}
