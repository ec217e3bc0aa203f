#pragma once

#include "ZEQDeck.h"
#include "ZEQDeckFolder.h"
#include "ZEQPropertyList.h"
#include "ZEQTestSupport.h"
#include "ZEQUserDefaults.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

// The tests' way to create decks: the key that only the deck manager may make.
class ZEQDeckTestAccess {
public:
    static std::shared_ptr<ZEQDeck> makeDeck(const std::optional<std::string>& deckURL, const std::string& localization = "en")
    {
        return ZEQDeck::initWithURL({}, deckURL, localization, nullptr, nullptr);
    }
};

namespace ZEQDeckTest {

// A fresh decks folder inside a fresh private container.
inline std::string makeDecksFolder()
{
    return ZEQTest::makeTemporaryFolder("Decks");
}

// Writes a property list (XML, through our own writer) and creates the folders on the way.
inline void writePropertyList(const std::string& path, const ZEQValue& value)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_TRUE(ZEQPropertyList::writeFile(value, path).ok()) << path;
}

inline void writeText(const std::string& path, const std::string& text)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ZEQTest::writeBytes(path, text);
}

// A fresh private container whose application resources are a fresh folder too, for tests that
// put contents into the resources.
class TemporaryResources {
public:
    TemporaryResources()
        : m_path(ZEQTest::makeTemporaryFolder("resources"))
        , m_previous(ZEQAppEnvironment::sharedPointer())
    {
        ZEQDictionary info = {{"CFBundleIdentifier", ZEQAppEnvironment::kWordBundleIdentifier}};
        EXPECT_TRUE(ZEQPropertyList::writeFile(ZEQValue(info), m_path + "/Info.plist").ok());
        ZEQAppEnvironment::Options options;
        options.containerPath = ZEQTest::makeTemporaryFolder("container");
        options.resourcesPath = m_path;
        options.albumPath = options.containerPath + "-album";
        auto environment = std::make_shared<ZEQAppEnvironment>(options);
        environment->ensureContainerFolders();
        ZEQAppEnvironment::setShared(environment);
        ZEQUserDefaults::resetStandardUserDefaults();
    }
    ~TemporaryResources()
    {
        ZEQAppEnvironment::setShared(m_previous);
        ZEQUserDefaults::resetStandardUserDefaults();
    }
    TemporaryResources(const TemporaryResources&) = delete;
    TemporaryResources& operator=(const TemporaryResources&) = delete;

    const std::string& path() const { return m_path; }

private:
    std::string m_path;
    std::shared_ptr<ZEQAppEnvironment> m_previous;
};

// Starts a load or a save and runs the main queue until its completion has run.
inline std::optional<ZEQError> runUntilCompleted(const std::function<void(ZEQDeckCompletion)>& start)
{
    bool done = false;
    std::optional<ZEQError> result;
    start([&](std::optional<ZEQError> error) {
        EXPECT_TRUE(ZEQQueue::isMainThread());
        result = std::move(error);
        done = true;
    });
    EXPECT_TRUE(ZEQQueue::runMainUntil([&] { return done; }, 20.0)) << "the deck never reported";
    return result;
}

inline std::optional<ZEQError> load(const std::shared_ptr<ZEQDeck>& deck)
{
    return runUntilCompleted([&](ZEQDeckCompletion completion) { deck->loadWithCompletionHandler(std::move(completion)); });
}

inline std::optional<ZEQError> save(const std::shared_ptr<ZEQDeck>& deck)
{
    return runUntilCompleted([&](ZEQDeckCompletion completion) { deck->saveWithCompletionHandler(std::move(completion)); });
}

// Counts a deck notification (posted for this deck only) while it exists.
class NotificationCounter {
public:
    NotificationCounter(const std::string& name, const std::shared_ptr<ZEQDeck>& deck)
        : m_owner(std::make_shared<int>(0))
    {
        m_token = ZEQNotificationCenter::defaultCenter().addObserverForName(name, deck.get(), m_owner, [this](const ZEQNotification&) {
            EXPECT_TRUE(ZEQQueue::isMainThread());
            ++m_count;
        });
    }
    int count() const { return m_count; }

private:
    std::shared_ptr<int> m_owner;
    ZEQObserverToken m_token;
    int m_count = 0;
};

} // namespace ZEQDeckTest
