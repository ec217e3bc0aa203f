/*
 * Keeps settings in two layers: registered defaults, held in memory only, and persistent values,
 * read from a property list at construction and written back whole after each change. A lookup
 * tries the persistent layer, then the registered one, and gives null when neither has the key;
 * the typed getters build on it. One mutex per object covers both layers and the writing, so
 * changes reach the file in the order they are made. The shared instance has its own slot and
 * mutex.
 */
#include "ZEQUserDefaults.h"

#include "ZEQAppEnvironment.h"
#include "ZEQClock.h"
#include "ZEQLog.h"
#include "ZEQPropertyList.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace {

// Never destroyed: a change made while the process ends must not reach a freed object (and a
// freed path).
std::mutex& standardMutex()
{
    static auto* mutex = new std::mutex();
    return *mutex;
}

std::unique_ptr<ZEQUserDefaults>& standardSlot()
{
    static auto* slot = new std::unique_ptr<ZEQUserDefaults>();
    return *slot;
}

// Shared defaults that a reset replaced. They are handed out by reference, so a job of another
// thread may still be writing through one: they are kept, not destroyed.
std::vector<std::unique_ptr<ZEQUserDefaults>>& retiredDefaults()
{
    static auto* retired = new std::vector<std::unique_ptr<ZEQUserDefaults>>();
    return *retired;
}

} // namespace

ZEQUserDefaults::ZEQUserDefaults(std::string path)
    : m_path(std::move(path))
{
    std::error_code exists;
    // No file is the normal state of a first start: the persistent layer stays empty and nothing
    // is logged.
    if (!std::filesystem::exists(m_path, exists))
        return;
    auto read = ZEQPropertyList::readFile(m_path);
    if (read && read.value().isDictionary()) {
        m_persistent = read.value().asDictionary();
        return;
    }
    ZEQ_LOG_ERROR(read ? "The user defaults at " + m_path + " hold no dictionary" : read.error().description());
    // Keep the unreadable file for inspection instead of overwriting it with the next change.
    std::string aside = m_path + ".unreadable-" + std::to_string(static_cast<long long>(ZEQClock::shared().currentDate().secondsSince1970));
    // The new name lies in the same folder and ends in the current seconds: "x.plist" at second
    // 1000 becomes "x.plist.unreadable-1000".
    if (std::rename(m_path.c_str(), aside.c_str()) != 0)
        ZEQ_LOG_ERROR("Could not move " + m_path + " aside: " + std::to_string(errno));
    else
        ZEQLog("The unreadable user defaults were kept as " + aside);
}

ZEQUserDefaults& ZEQUserDefaults::standardUserDefaults()
{
    std::lock_guard lock(standardMutex());
    auto& slot = standardSlot();
    if (!slot) {
        // This may take the environment's lock while standardMutex() is held, so code that runs
        // under the environment's lock, its constructor included, must not ask for the standard
        // defaults.
        auto& environment = ZEQAppEnvironment::shared();
        std::error_code error;
        std::filesystem::create_directories(environment.preferencesPath(), error);
        // The path is fixed from here on: an environment set later takes effect for the defaults
        // only after resetStandardUserDefaults.
        slot = std::make_unique<ZEQUserDefaults>(environment.userDefaultsPath());
    }
    return *slot;
}

void ZEQUserDefaults::resetStandardUserDefaults()
{
    std::lock_guard lock(standardMutex());
    // Emptying the slot makes the next standardUserDefaults() read the file again. References
    // fetched earlier still point to the retired object, which does not see changes made through
    // the new one.
    if (auto& slot = standardSlot())
        retiredDefaults().push_back(std::move(slot));
}

void ZEQUserDefaults::registerDefaults(const ZEQDictionary& defaults)
{
    std::lock_guard lock(m_mutex);
    // A key registered again takes the later value, and other keys stay. Nothing is written, so
    // defaults have to be registered anew in each process.
    for (const auto& [key, value] : defaults)
        m_registered[key] = value;
}

ZEQValue ZEQUserDefaults::objectForKey(const std::string& key) const
{
    std::lock_guard lock(m_mutex);
    if (auto it = m_persistent.find(key); it != m_persistent.end())
        return it->second;
    if (auto it = m_registered.find(key); it != m_registered.end())
        return it->second;
    return {};
}

bool ZEQUserDefaults::boolForKey(const std::string& key) const
{
    return objectForKey(key).toBool(false);
}

std::int64_t ZEQUserDefaults::integerForKey(const std::string& key) const
{
    return objectForKey(key).toInteger(0);
}

double ZEQUserDefaults::doubleForKey(const std::string& key) const
{
    return objectForKey(key).toDouble(0);
}

std::string ZEQUserDefaults::stringForKey(const std::string& key) const
{
    auto value = objectForKey(key);
    // Any other kind of value gives an empty string, not a text form of it.
    return value.isString() || value.isNumber() ? value.toString() : std::string();
}

ZEQArray ZEQUserDefaults::arrayForKey(const std::string& key) const
{
    return objectForKey(key).asArray();
}

ZEQDictionary ZEQUserDefaults::dictionaryForKey(const std::string& key) const
{
    return objectForKey(key).asDictionary();
}

void ZEQUserDefaults::setObject(const ZEQValue& value, const std::string& key)
{
    std::lock_guard lock(m_mutex);
    // Null takes away the persistent value and lets the registered one show again: with 5
    // registered and 8 set, setting null makes the lookup answer 5.
    if (value.isNull())
        m_persistent.erase(key);
    else
        m_persistent[key] = value;
    writeLocked();
}

void ZEQUserDefaults::removeObjectForKey(const std::string& key)
{
    setObject(ZEQValue(), key);
}

// The name is not looked at, since an object holds a single domain. Registered defaults stay.
void ZEQUserDefaults::removePersistentDomainForName(const std::string&)
{
    std::lock_guard lock(m_mutex);
    m_persistent.clear();
    writeLocked();
}

ZEQDictionary ZEQUserDefaults::persistentDomain() const
{
    std::lock_guard lock(m_mutex);
    return m_persistent;
}

ZEQDictionary ZEQUserDefaults::dictionaryRepresentation() const
{
    std::lock_guard lock(m_mutex);
    // The persistent values are laid over the registered ones, which gives the same precedence as
    // objectForKey.
    ZEQDictionary merged = m_registered;
    for (const auto& [key, value] : m_persistent)
        merged[key] = value;
    return merged;
}

bool ZEQUserDefaults::synchronize()
{
    std::lock_guard lock(m_mutex);
    // Changes are written as they are made; calling this tells whether writing works, which
    // setObject does not, and tries again after a failure.
    return writeLocked();
}

// The caller holds m_mutex, so the values cannot change while they are written. After a failure
// memory keeps the new values, and the next write includes them.
bool ZEQUserDefaults::writeLocked()
{
    auto status = ZEQPropertyList::writeFile(ZEQValue(m_persistent), m_path);
    if (!status) {
        ZEQ_LOG_ERROR(status.error());
        return false;
    }
    return true;
}
