// The platform's reachability: QNetworkInformation where Qt has a backend that knows the answer,
// else the kernel's routing tables, which also serve in containers and on machines without a
// network manager.

#include "NSQReachability.h"

#include "ZEQFileIO.h"
#include "ZEQQueue.h"
#include "ZEQTimer.h"

#include <QCoreApplication>
#include <QNetworkInformation>
#include <QPointer>

#include <atomic>
#include <bit>
#include <cstring>
#include <sstream>

namespace {

// The kernel's route flags (linux/route.h).
constexpr unsigned kRouteUp = 0x0001;
constexpr unsigned kRouteGateway = 0x0002;
constexpr unsigned kRouteReject = 0x0200;

// How often the routing tables are read again to find changes that no Qt backend reports.
constexpr double kRoutePollSeconds = 5;

struct Route {
    bool found = false;
    int prefixLength = -1;
    bool viaGateway = false;
};

bool parseHex(const std::string& text, unsigned long long& value)
{
    if (text.empty() || text.size() > 16)
        return false;
    value = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return true;
}

bool usable(unsigned flags, const std::string& interface)
{
    return (flags & kRouteUp) && !(flags & kRouteReject) && interface != "lo";
}

void consider(Route& best, int prefixLength, unsigned flags)
{
    if (prefixLength <= best.prefixLength)
        return;
    best.found = true;
    best.prefixLength = prefixLength;
    best.viaGateway = flags & kRouteGateway;
}

// /proc/net/route: "Iface Destination Gateway Flags RefCnt Use Metric Mask ...", the addresses as
// the hexadecimal of their 32-bit value in memory, so comparing them with an address read the
// same way needs no byte swapping.
Route bestIPv4Route(const std::string& table, std::uint32_t address, bool defaultOnly)
{
    Route best;
    std::istringstream lines(table);
    std::string line;
    std::getline(lines, line); // the header
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string interface, destinationText, gatewayText, flagsText, refCount, use, metric, maskText;
        if (!(fields >> interface >> destinationText >> gatewayText >> flagsText >> refCount >> use >> metric >> maskText))
            continue;
        unsigned long long destination, flags, mask;
        if (!parseHex(destinationText, destination) || !parseHex(flagsText, flags) || !parseHex(maskText, mask))
            continue;
        if (!usable(static_cast<unsigned>(flags), interface))
            continue;
        const auto mask32 = static_cast<std::uint32_t>(mask);
        if (defaultOnly ? mask32 != 0 : (address & mask32) != static_cast<std::uint32_t>(destination))
            continue;
        consider(best, std::popcount(mask32), static_cast<unsigned>(flags));
    }
    return best;
}

// /proc/net/ipv6_route: "destination prefix source prefix next-hop metric refcount use flags
// interface", the addresses as 32 hexadecimal digits in network order.
Route bestIPv6Route(const std::string& table, const std::array<std::uint8_t, 16>& address, bool defaultOnly)
{
    Route best;
    std::istringstream lines(table);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string destinationText, prefixText, source, sourcePrefix, nextHop, metric, refCount, use, flagsText, interface;
        if (!(fields >> destinationText >> prefixText >> source >> sourcePrefix >> nextHop >> metric >> refCount >> use >> flagsText
              >> interface))
            continue;
        unsigned long long prefix, flags;
        if (destinationText.size() != 32 || !parseHex(prefixText, prefix) || prefix > 128 || !parseHex(flagsText, flags))
            continue;
        if (!usable(static_cast<unsigned>(flags), interface))
            continue;
        if (defaultOnly && prefix != 0)
            continue;
        bool covers = true;
        for (unsigned bit = 0; bit < prefix && covers; ++bit) {
            unsigned long long byte;
            if (!parseHex(destinationText.substr(bit / 8 * 2, 2), byte))
                covers = false;
            else
                covers = ((byte ^ address[bit / 8]) & (0x80u >> (bit % 8))) == 0;
        }
        if (covers)
            consider(best, static_cast<int>(prefix), static_cast<unsigned>(flags));
    }
    return best;
}

std::optional<std::string> readTable(const char* path)
{
    auto bytes = ZEQFileIO::readFile(path);
    if (!bytes.ok())
        return std::nullopt;
    return std::string(bytes.value().begin(), bytes.value().end());
}

// MARK: - Qt

enum class QtLoadState { Untried, Loaded, Unavailable };
std::atomic<QtLoadState> g_qtLoadState{QtLoadState::Untried};

// Qt's network information lives on the main thread; it is loaded there once.
QNetworkInformation* qtNetworkInformation()
{
    if (g_qtLoadState.load() == QtLoadState::Untried && QCoreApplication::instance() && ZEQQueue::isMainThread()) {
        const bool loaded = QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
        g_qtLoadState.store(loaded ? QtLoadState::Loaded : QtLoadState::Unavailable);
    }
    if (g_qtLoadState.load() != QtLoadState::Loaded)
        return nullptr;
    return QNetworkInformation::instance();
}

bool isLinkLocal(const NSQReachabilityTarget& target)
{
    return target.kind == NSQReachabilityTarget::Kind::IPv4 && target.address[0] == 169 && target.address[1] == 254;
}

// The flags Qt's answer gives the target, or none when Qt does not know.
std::optional<NSQReachabilityFlags> qtFlags(QNetworkInformation* information, const NSQReachabilityTarget& target)
{
    using Reachability = QNetworkInformation::Reachability;
    const Reachability reachability = information->reachability();
    if (reachability == Reachability::Unknown)
        return std::nullopt;
    const bool anyNetwork = target.isZeroAddress() || isLinkLocal(target);
    // "Any network" needs a network of some kind; a particular address or name needs the Internet.
    const bool reachable = anyNetwork ? reachability != Reachability::Disconnected : reachability == Reachability::Online;
    if (!reachable)
        return NSQReachabilityFlags{0};
    NSQReachabilityFlags flags = NSQReachabilityFlagReachable;
    const bool cellular = information->transportMedium() == QNetworkInformation::TransportMedium::Cellular;
    if (cellular)
        flags |= NSQReachabilityFlagIsWWAN;
    if (isLinkLocal(target) && !cellular)
        flags |= NSQReachabilityFlagIsDirect;
    return flags;
}

std::optional<NSQReachabilityFlags> platformFlags(const NSQReachabilityTarget& target)
{
    if (auto* information = qtNetworkInformation()) {
        if (auto flags = qtFlags(information, target))
            return flags;
    }
    return NSQReachabilityRoutes::flagsForTarget(target);
}

class PlatformBackend final : public NSQReachabilityBackend {
public:
    explicit PlatformBackend(NSQReachabilityTarget target)
        : m_target(std::move(target))
    {
    }

    ~PlatformBackend() override { setChangeHandler(nullptr); }

    std::optional<NSQReachabilityFlags> flags() override { return platformFlags(m_target); }

    void setChangeHandler(std::function<void()> changed) override
    {
        if (m_pollTimer) {
            m_pollTimer->invalidate();
            m_pollTimer.reset();
        }
        if (m_context) {
            // The context lives on the main thread; deleting it there ends its connections.
            QObject* context = m_context.data();
            m_context.clear();
            if (ZEQQueue::isMainThread())
                delete context;
            else
                context->deleteLater();
        }
        m_watch.reset();
        if (!changed)
            return;

        auto watch = std::make_shared<Watch>();
        watch->target = m_target;
        watch->handler = std::move(changed);
        watch->lastFlags = platformFlags(m_target);
        auto* information = ZEQQueue::isMainThread() ? qtNetworkInformation() : nullptr;
        if (information) {
            m_context = new QObject();
            auto report = [watch] { watch->report(true); };
            QObject::connect(information, &QNetworkInformation::reachabilityChanged, m_context.data(), report);
            QObject::connect(information, &QNetworkInformation::transportMediumChanged, m_context.data(), report);
        }
        // Qt reports nothing while it does not know, and without a backend there is nobody to
        // report: the tables are read again from time to time instead.
        std::weak_ptr<Watch> weakWatch = watch;
        m_pollTimer = ZEQTimer::scheduled(kRoutePollSeconds, true, ZEQQueue::main(), [weakWatch] {
            if (auto polled = weakWatch.lock())
                polled->report(false);
        });
        m_watch = std::move(watch);
    }

private:
    // What the notices need, shared with the timer and Qt's connections so that neither refers
    // to the backend itself.
    struct Watch {
        NSQReachabilityTarget target;
        std::function<void()> handler;
        std::optional<NSQReachabilityFlags> lastFlags;

        // Qt's notices are reported whatever they changed; a poll reports only changed flags.
        void report(bool always)
        {
            auto current = platformFlags(target);
            const bool changed = current != lastFlags;
            lastFlags = current;
            if ((changed || always) && handler)
                handler();
        }
    };

    NSQReachabilityTarget m_target;
    QPointer<QObject> m_context;
    std::shared_ptr<ZEQTimer> m_pollTimer;
    std::shared_ptr<Watch> m_watch;
};

} // namespace

std::unique_ptr<NSQReachabilityBackend> NSQReachability::makePlatformBackend(const NSQReachabilityTarget& target)
{
    return std::make_unique<PlatformBackend>(target);
}

namespace NSQReachabilityRoutes {

std::optional<NSQReachabilityFlags> flagsForTarget(const NSQReachabilityTarget& target, const std::optional<std::string>& ipv4RouteTable,
                                                   const std::optional<std::string>& ipv6RouteTable)
{
    if (!ipv4RouteTable && !ipv6RouteTable)
        return std::nullopt;
    Route route;
    // The zero address and host names stand for "the network": any default route will do.
    const bool anyDefault = target.isZeroAddress() || target.kind == NSQReachabilityTarget::Kind::HostName;
    if (anyDefault || target.kind == NSQReachabilityTarget::Kind::IPv4) {
        std::uint32_t address = 0;
        std::memcpy(&address, target.address.data(), 4);
        if (ipv4RouteTable)
            route = bestIPv4Route(*ipv4RouteTable, address, anyDefault);
    }
    if ((anyDefault && !route.found) || target.kind == NSQReachabilityTarget::Kind::IPv6) {
        if (ipv6RouteTable)
            route = bestIPv6Route(*ipv6RouteTable, target.address, anyDefault);
    }
    if (!route.found)
        return NSQReachabilityFlags{0};
    NSQReachabilityFlags flags = NSQReachabilityFlagReachable;
    if (!route.viaGateway)
        flags |= NSQReachabilityFlagIsDirect;
    return flags;
}

std::optional<NSQReachabilityFlags> flagsForTarget(const NSQReachabilityTarget& target)
{
    return flagsForTarget(target, readTable("/proc/net/route"), readTable("/proc/net/ipv6_route"));
}

} // namespace NSQReachabilityRoutes
