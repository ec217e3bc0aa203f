#pragma once

#include "ZEQDeckManager.h"
#include "ZEQDeckTestAccess.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ZEQManagerTest {

inline std::string bundleIdentifier()
{
    return ZEQAppEnvironment::shared().bundleIdentifier();
}

inline std::string identifierFor(const std::string& name)
{
    return bundleIdentifier() + ".Deck." + name;
}

// A cover of one of the game's own decks, for contents whose artwork matters.
inline std::string sampleCoverPath()
{
    for (const auto& item : std::filesystem::directory_iterator(ZEQTest::resourcesPath() + "/Decks")) {
        std::string cover = item.path().string() + "/Contents/Cover.png";
        if (std::filesystem::exists(cover))
            return cover;
    }
    ADD_FAILURE() << "the game's resources hold no deck cover";
    return {};
}

// A deck's contents as a resources package or an installed deck carries them: the type, a title,
// `cardCount` card terms and, when asked for, a cover.
inline void writeContents(const std::string& contents, ZEQDeckType type = ZEQDeckTypeDefault, int cardCount = 3, bool withCover = false)
{
    if (withCover) {
        std::filesystem::create_directories(contents);
        std::filesystem::copy_file(sampleCoverPath(), contents + "/Cover.png", std::filesystem::copy_options::overwrite_existing);
    }
    ZEQDeckTest::writePropertyList(contents + "/Deck.plist", ZEQValue(ZEQDictionary{{"ZEQDeckType", static_cast<int>(type)}}));
    ZEQDeckTest::writeText(contents + "/en.lproj/Deck.strings", "\"DeckTitle\" = \"A deck\";\n");
    std::string cards;
    for (int i = 0; i < cardCount; ++i)
        cards += "\"" + std::to_string(i) + "\" = \"Term " + std::to_string(i) + "\";\n";
    ZEQDeckTest::writeText(contents + "/en.lproj/Cards.strings", cards);
}

// An installed deck folder in the decks folder, with the saved state given.
inline std::string writeInstalledDeck(const std::string& decksFolder, const std::string& identifier,
                                      ZEQDictionary savedState = {{"ContentVersion", "1.0"}}, ZEQDeckType type = ZEQDeckTypeDefault,
                                      int cardCount = 3, bool withCover = false)
{
    std::string folder = decksFolder + "/" + identifier;
    ZEQDeckTest::writePropertyList(folder + "/Info.plist", ZEQValue(std::move(savedState)));
    writeContents(folder + "/Contents", type, cardCount, withCover);
    return folder;
}

// A package in the resources' "Decks" folder.
inline std::string writeBundledPackage(const std::string& resources, const std::string& identifier, const std::string& version = "1.0",
                                       ZEQDictionary extra = {}, bool withCover = false)
{
    std::string folder = resources + "/Decks/" + identifier;
    ZEQDictionary info = {{"IAPProductIdentifier", identifier}, {"ContentVersion", version}};
    for (auto& [key, value] : extra)
        info[key] = value;
    ZEQDeckTest::writePropertyList(folder + "/ContentInfo.plist", ZEQValue(info));
    writeContents(folder + "/Contents", ZEQDeckTypeDefault, 3, withCover);
    return folder;
}

// An offered deck in the resources: its entry (returned, for the deck list) and its preview
// contents as a folder named like the last part of its preview URL without the extension.
inline ZEQValue writeBundledStoreDeck(const std::string& resources, const std::string& name, const std::string& version = "1.0",
                                      const std::string& identifier = {})
{
    writeContents(resources + "/StoreDecks/" + name + "-Preview");
    return ZEQValue(ZEQDictionary{{"DeckIdentifier", identifier.empty() ? identifierFor(name) : identifier},
                                  {"ContentVersion", version},
                                  {"StoreContentVersion", version},
                                  {"StoreContentsURL", "http://127.0.0.1:1/decks/" + name + "-Preview.zip"},
                                  {"DownloadContentsURL", "http://127.0.0.1:1/decks/" + name + ".zip"}});
}

inline void writeStoreDeckList(const std::string& resources, const ZEQArray& entries)
{
    ZEQDeckTest::writePropertyList(resources + "/StoreDecks/" + bundleIdentifier() + ".Decks.plist",
                                   ZEQValue(ZEQDictionary{{"Decks", entries}}));
}

inline void writeDefaultOwnedOrder(const std::string& resources, const std::string& text)
{
    ZEQDeckTest::writeText(resources + "/" + bundleIdentifier() + ".OwnedDeckOrder.txt", text);
}

inline std::vector<std::string> identifiersOf(const ZEQDeckArray& decks)
{
    std::vector<std::string> identifiers;
    for (const auto& deck : decks)
        identifiers.push_back(deck->deckIdentifier());
    return identifiers;
}

inline std::vector<std::string> identifiersOf(const ZEQDeckInfoArray& infos)
{
    std::vector<std::string> identifiers;
    for (const auto& info : infos)
        identifiers.push_back(info->deckIdentifier());
    return identifiers;
}

inline std::string readText(const std::string& path)
{
    auto bytes = ZEQTest::readBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// Records the manager's notifications in the order their observers see them on the main queue,
// together with the thread each one was posted on.
class NotificationRecorder {
public:
    struct Entry {
        std::string name;
        std::optional<std::string> message;
        std::optional<float> progress;
        std::optional<std::vector<std::string>> deckInfoIdentifiers;
        std::shared_ptr<ZEQDeck> deck;
        std::optional<ZEQError> error;
    };

    explicit NotificationRecorder(const std::shared_ptr<ZEQDeckManager>& manager)
        : m_owner(std::make_shared<int>(0))
    {
        m_token = ZEQNotificationCenter::defaultCenter().addObserverForName(
            "", manager.get(), m_owner, [this](const ZEQNotification& note) {
                Entry entry{note.name, {}, {}, {}, {}, {}};
                if (auto message = note.value<std::string>(ZEQDeckManagerMessageKey))
                    entry.message = *message;
                if (auto progress = note.value<float>(ZEQDeckManagerProgressKey))
                    entry.progress = *progress;
                if (auto infos = note.value<ZEQDeckInfoArray>(ZEQOwnedDeckInfosKey))
                    entry.deckInfoIdentifiers = identifiersOf(*infos);
                if (auto deck = note.value<std::shared_ptr<ZEQDeck>>(ZEQDeckManagerDeckKey))
                    entry.deck = *deck;
                if (auto error = note.value<ZEQError>(ZEQDeckManagerErrorKey))
                    entry.error = *error;
                std::lock_guard<std::mutex> lock(m_mutex);
                m_entries.push_back(std::move(entry));
            });
    }

    std::vector<Entry> entries() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_entries;
    }
    std::vector<std::string> names() const
    {
        std::vector<std::string> result;
        for (const auto& entry : entries())
            result.push_back(entry.name);
        return result;
    }
    std::size_t count(const std::string& name) const
    {
        auto all = names();
        return static_cast<std::size_t>(std::count(all.begin(), all.end(), name));
    }
    // The progress values posted with the message, in order.
    std::vector<float> progress(const std::string& message) const
    {
        std::vector<float> values;
        for (const auto& entry : entries()) {
            if (entry.message == message && entry.progress)
                values.push_back(*entry.progress);
        }
        return values;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.clear();
    }

private:
    std::shared_ptr<int> m_owner;
    ZEQObserverToken m_token;
    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;
};

// Starts an operation whose completion takes two answers and runs the main queue until it has
// answered; fails the test when it never does or answers off the main queue.
template <typename First, typename Second, typename Start>
std::pair<First, Second> runUntilAnswered(Start start)
{
    bool done = false;
    std::pair<First, Second> result;
    start([&](First first, Second second) {
        EXPECT_TRUE(ZEQQueue::isMainThread());
        result = {std::move(first), std::move(second)};
        done = true;
    });
    EXPECT_TRUE(ZEQQueue::runMainUntil([&] { return done; }, 20.0)) << "the operation never answered";
    return result;
}

// Runs the start-up chain and the main queue until the chain has ended and, when the resources
// hold the custom-deck template, an empty custom deck is on offer.
inline void runStartUp(const std::shared_ptr<ZEQDeckManager>& manager, double timeoutSeconds = 60)
{
    manager->loadDecks();
    bool hasTemplate = ZEQAppEnvironment::shared().pathForResource("BuildYourOwn", "", "DeckTemplates").has_value();
    auto offered = [&] {
        for (const auto& deck : manager->obtainableDecks()) {
            if (deck->deckType() == ZEQDeckTypeCustom)
                return true;
        }
        return false;
    };
    ZEQ_WAIT_UNTIL_TIMEOUT(manager->didFinishAllInitialDeckUpdates() && (!hasTemplate || offered()), timeoutSeconds);
}

// Runs the main queue until every background deletion the manager has started has reported.
inline void waitForDeletions(const NotificationRecorder& recorder, std::size_t count)
{
    ZEQ_WAIT_UNTIL(recorder.count(ZEQDeckManagerDidDeleteDeckNotification) >= count);
}

// A deck object made the way the manager makes them, for tests of the registry alone.
inline std::shared_ptr<ZEQDeck> makeDeck(const std::shared_ptr<ZEQDeckManager>& manager, const std::string& identifier)
{
    return ZEQDeckTestAccess::makeDeck(manager->decksDirectoryURL() + "/" + identifier);
}

} // namespace ZEQManagerTest
