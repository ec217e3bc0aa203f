#pragma once

#include "ZEQValue.h"

#include <memory>
#include <mutex>
#include <string>

// User defaults: a registration domain (in memory, set at start) below a persistent domain that
// is stored as a property list. Every change is written to the file at once, atomically.
class ZEQUserDefaults {
public:
    // Reads the persistent domain from the file. A file that cannot be read as a dictionary is
    // logged, moved aside (never emptied) and the defaults start empty.
    explicit ZEQUserDefaults(std::string path);

    // The defaults of the shared environment, stored at its userDefaultsPath().
    static ZEQUserDefaults& standardUserDefaults();
    // Tests: forget the shared instance so that the next call reads the current environment. The
    // old one stays usable for threads that still hold it.
    static void resetStandardUserDefaults();

    void registerDefaults(const ZEQDictionary& defaults);

    ZEQValue objectForKey(const std::string& key) const;
    bool boolForKey(const std::string& key) const;
    std::int64_t integerForKey(const std::string& key) const;
    double doubleForKey(const std::string& key) const;
    std::string stringForKey(const std::string& key) const; // empty when absent or no string
    ZEQArray arrayForKey(const std::string& key) const;
    ZEQDictionary dictionaryForKey(const std::string& key) const;

    void setObject(const ZEQValue& value, const std::string& key); // a null value removes the key
    void setBool(bool value, const std::string& key) { setObject(ZEQValue(value), key); }
    void setInteger(std::int64_t value, const std::string& key) { setObject(ZEQValue(static_cast<long long>(value)), key); }
    void setDouble(double value, const std::string& key) { setObject(ZEQValue(value), key); }
    void removeObjectForKey(const std::string& key);

    // Erases the whole persistent domain (the registration domain stays).
    void removePersistentDomainForName(const std::string& domainName);
    ZEQDictionary persistentDomain() const;
    ZEQDictionary dictionaryRepresentation() const; // both domains merged

    // Writes the persistent domain now; answers whether that worked.
    bool synchronize();

    const std::string& path() const { return m_path; }

private:
    bool writeLocked();

    std::string m_path;
    mutable std::mutex m_mutex;
    ZEQDictionary m_registered;
    ZEQDictionary m_persistent;
};
