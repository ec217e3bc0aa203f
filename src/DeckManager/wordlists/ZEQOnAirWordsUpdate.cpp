// The lists are read synchronously on the global queue; the main thread never waits for them.
// Log lines name the manager's operations, through which every update is asked for.

#include "ZEQOnAirWordsUpdate.h"

#include "ZEQDeckManager.h"

#include "ZEQDeckLibraryCalls.h"

#include "ZEQAppEnvironment.h"
#include "ZEQGroup.h"
#include "ZEQHTTPClient.h"
#include "ZEQLog.h"

#include <cstdlib>
#include <map>

namespace {

constexpr const char* kWordListFolder = "brovix-onair";
// Serves both as the button's title in updateOnAirDeck() and as the text showOnAirAlert() looks
// for when it answers a question itself; the two must stay the same string.
constexpr const char* kDownloadAnswerTitle = "Download";

// The Tamlo edition's lists: deck name to the share entry (the link's key, "/" and the file name).
const std::map<std::string, std::string>& tamloShareEntries()
{
    static const std::map<std::string, std::string> entries = {
        {"Wumbleford", "k8wq2ntf5vyrb7e/Wumbleford.txt"},
    };
    return entries;
}

bool runsTamloEdition()
{
    return ZEQAppEnvironment::shared().isTamloEdition();
}

// A host from the environment variable, else the content host; always ending in "/".
std::string hostSetting(const char* variable)
{
    const char* configured = std::getenv(variable);
    // Unset and empty are treated alike, so back() below has at least one character to read. The
    // content host is returned as it stands: the callers, who append a path directly, count on its
    // ending in "/".
    if (!configured || !*configured)
        return ZEQDeckManager::contentHostURL();
    std::string url = configured;
    if (!ZEQIsHTTPURL(url)) {
        ZEQLog(ZEQ_FUNCTION_NAME + " - Error: " + variable + " '" + url + "' is no http or https address; using the content host");
        return ZEQDeckManager::contentHostURL();
    }
    if (url.back() != '/')
        url += '/';
    return url;
}

// The deck name as one path segment of an address: every byte outside the unreserved characters
// is percent-encoded, so that a name from the catalogue can never reach past the list's folder or
// add a query.
std::string percentEncodedSegment(const std::string& text)
{
    static const char* hex = "0123456789ABCDEF";
    std::string encoded;
    // Unsigned, so that bytes from 0x80 up give table indices from 8 to 15 and not negative ones.
    // "Café 2" in UTF-8 becomes "Caf%C3%A9%202".
    for (unsigned char c : text) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'
                                || c == '.' || c == '~';
        if (unreserved) {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += hex[c >> 4];
            encoded += hex[c & 0xF];
        }
    }
    return encoded;
}

// The lines of a text split at every line-break character (line feed, vertical tab, form feed,
// carriage return, next line, line and paragraph separators), without the empty ones. Nothing else
// is trimmed: spaces around a word are part of it.
std::vector<std::string> nonEmptyLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::string line;
    // Drops an empty line, so a carriage return and line feed together count as one break. The
    // clear matters after the move as well, since a moved-from string has no certain content.
    auto endLine = [&] {
        if (!line.empty())
            lines.push_back(std::move(line));
        line.clear();
    };
    // Works on the bytes of UTF-8. The longer sequences are read only after a length test, so one
    // cut off at the end of the text is kept as ordinary bytes. "one\r\n two\n\nthree" gives
    // "one", " two" and "three".
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The bytes of a multi-byte character are all 0x80 or above, so this range cannot match
        // inside one.
        if (c >= 0x0A && c <= 0x0D) {
            endLine();
            i += 1;
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) {
            endLine();
            i += 2;
        } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80
                   && (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
            endLine();
            i += 3;
        } else {
            line += text[i];
            i += 1;
        }
    }
    endLine();
    return lines;
}

// Words a and b give "a", "b" with the quotes included, which makes a leading or trailing space
// visible; no words give an empty text.
std::string quotedList(const std::vector<std::string>& words)
{
    std::string list;
    for (const auto& word : words)
        list += (list.empty() ? "\"" : ", \"") + word + "\"";
    return list;
}

} // namespace

ZEQOnAirWordsUpdate::ZEQOnAirWordsUpdate(std::weak_ptr<ZEQDeckManager> manager)
    : m_manager(std::move(manager))
{
}

// --- Where the lists are ---

std::string ZEQOnAirWordsUpdate::onAirWordsBaseURL()
{
    return hostSetting("BROVIX_ONAIR_WORDS_HOST") + kWordListFolder;
}

// The name must match a table key exactly, case included; an unknown one gives no address and
// there is no fallback. The entry goes in unencoded, since its "/" has to stay a separator.
std::optional<std::string> ZEQOnAirWordsUpdate::tamloWordListURLForDeckName(const std::string& deckName)
{
    auto entry = tamloShareEntries().find(deckName);
    if (entry == tamloShareEntries().end())
        return std::nullopt;
    return hostSetting("BROVIX_FILE_HOSTING_HOST") + "s/" + entry->second + "?dl=1";
}

// --- One deck ---

void ZEQOnAirWordsUpdate::updateOnAirDeck(const std::shared_ptr<ZEQDeck>& deck, ZEQOnAirMessageCompletion completion)
{
    // The order of the checks matters: the null test has to come before the deck is asked
    // anything. Each refusal still answers the completion, so a caller waiting for it is released;
    // a null deck answers without a message. The busy flag is only read here and is raised once
    // the download starts.
    const std::string function = "ZEQDeckManager::updateOnAirDeck";
    if (isUpdatingOnAirResources()) {
        ZEQLog(lineTag(function, __LINE__) + " - already updating on air resources");
        answerOnMainQueue(completion, "Already updating on air resources");
        return;
    }
    if (!deck) {
        answerOnMainQueue(completion, std::nullopt);
        return;
    }
    if (deck->isCustomDeck()) {
        answerOnMainQueue(completion, "Can't update custom deck for on air mode");
        return;
    }
    if (deck->deckType() == ZEQDeckTypeScavengerHunt) {
        ZEQLog(lineTag(function, __LINE__) + " - can't update scavenger hunt deck for on air mode");
        answerOnMainQueue(completion, "Can't update scavenger hunt deck for on air mode");
        return;
    }
    if (deck->deckState() != ZEQDeckStatePlayable) {
        ZEQLog(lineTag(function, __LINE__) + " - Skipping deck " + deck->deckIdentifier()
               + " cause it's not in the playable state (current :" + deck->deckStateString() + ")");
        answerOnMainQueue(completion, "Skipping deck " + deck->localizedTitle() + " cause it's not in the playable state");
        return;
    }
    // "Remove" is the cancel button and so index 0, which becomes the reset flag; "Download" is
    // index 1 and fetches a new list. The open alert holds the manager weakly; if it is gone by
    // the time of the tap, nothing is done.
    if (runsTamloEdition() && deck->hasCustomWordOrder()) {
        std::weak_ptr<ZEQDeckManager> weakManager = m_manager;
        showOnAirAlert("A list of custom words already exists", "Do you want to remove it to see the complete deck or download a new one?",
                       "Remove", {kDownloadAnswerTitle}, [weakManager, deck, completion](long buttonIndex) {
                           if (auto manager = weakManager.lock())
                               manager->downloadAndProcessOnAirWordsForOnAirDeck(deck, buttonIndex == 0, completion);
                       });
        return;
    }
    downloadAndProcessOnAirWordsForOnAirDeck(deck, false, std::move(completion));
}

void ZEQOnAirWordsUpdate::downloadAndProcessOnAirWordsForOnAirDeck(const std::shared_ptr<ZEQDeck>& deck, bool reset,
                                                                   ZEQOnAirMessageCompletion completion)
{
    // Passing no list makes the deck remove its own one. This path fetches nothing, so it neither
    // raises the busy flag nor shows the download alert. In the word edition the reset flag has no
    // effect and the download goes ahead.
    if (runsTamloEdition() && reset) {
        deck->updateTamloCustomWordListWithWords(
            std::nullopt, [completion](std::optional<std::vector<std::string>>, std::optional<ZEQError> error) {
                answerOnMainQueue(completion, error ? std::optional<std::string>(error->localizedDescription) : std::nullopt);
            });
        return;
    }

    // Raised on the main thread before the work is queued, so the next request there already finds
    // it set. Every path through processOnAirWords() has to lower it again, or later updates would
    // be refused.
    m_updatingOnAirResources.store(true);
    std::shared_ptr<ZEQOnAirAlert> downloadingAlert;
    showOnAirAlert("Downloading deck", std::nullopt, std::nullopt, {}, nullptr, &downloadingAlert);
    // The manager is held while the update runs, and this update with it.
    auto manager = m_manager.lock();
    ZEQQueue::global().async([this, manager, deck, downloadingAlert, completion = std::move(completion)] {
        auto words = downloadWordsForDeck(deck);
        // Queued before the words are processed, so the dismissal is ahead of any alert that
        // processing posts. The pointer is null when there is no presenter.
        ZEQQueue::main().async([downloadingAlert] {
            if (downloadingAlert)
                downloadingAlert->dismissAnimated(true);
        });
        processOnAirWords(manager, deck, std::move(words), completion);
    });
}

void ZEQOnAirWordsUpdate::processOnAirWords(const std::shared_ptr<ZEQDeckManager>& manager, const std::shared_ptr<ZEQDeck>& deck,
                                            std::optional<std::vector<std::string>> words, ZEQOnAirMessageCompletion completion)
{
    // No text and a text of blank lines end the same way. The alert tells the user, so the
    // completion gets no second message.
    if (!words || words->empty()) {
        const std::string title = "No on air words found for the deck \"" + deck->localizedTitle() + "\"";
        // The manager is captured though the lambda does not use it: it keeps this object alive
        // until the alert is shown.
        ZEQQueue::main().async([this, manager, title] { showOnAirAlert(title, std::nullopt, "OK", {}, nullptr); });
        m_updatingOnAirResources.store(false);
        answerOnMainQueue(completion, std::nullopt);
        return;
    }
    if (!runsTamloEdition()) {
        deck->setBrovixOnAirEnglishWords(*words);
        m_updatingOnAirResources.store(false);
        ZEQLog("saved deck " + deck->description());
        answerOnMainQueue(completion, std::nullopt);
        return;
    }
    // The flag stays up until the deck answers. The alerts are shown straight from the callback,
    // without a hop to the main queue, so this depends on the deck answering on the main thread.
    // An error takes precedence over unmatched words.
    deck->updateTamloCustomWordListWithWords(
        *words, [this, manager, completion](std::optional<std::vector<std::string>> unmatched, std::optional<ZEQError> error) {
            m_updatingOnAirResources.store(false);
            if (error) {
                showOnAirAlert("Error while updating Da Rud words", "Error: " + error->description(), "OK", {}, nullptr);
            } else if (unmatched && !unmatched->empty()) {
                showOnAirAlert("Couldn't find matches for some words.",
                               "Please check for typos such as leading/trailing spaces etc. in either the custom list or in the "
                               "original word list. The words are: "
                                   + quotedList(*unmatched),
                               "OK", {}, nullptr);
            }
            answerOnMainQueue(completion, std::nullopt);
        });
}

void ZEQOnAirWordsUpdate::showOnAirAlert(std::string title, std::optional<std::string> message,
                                         std::optional<std::string> cancelButtonTitle, std::vector<std::string> otherButtonTitles,
                                         std::function<void(long buttonIndex)> callback, std::shared_ptr<ZEQOnAirAlert>* shown)
{
    auto presenter = onAirAlertPresenter();
    if (!presenter) {
        // Without screens there is nobody to ask: the alert goes to the log, and a question is
        // answered with "Download", the choice that keeps what the user has.
        ZEQLog(std::string("ZEQDeckManager::showOnAirAlert") + " - no alert presenter for \"" + title + "\""
               + (message ? ": " + *message : std::string()));
        if (callback) {
            // Copies the numbering of a real alert: with "Remove" as cancel button and "Download"
            // as the first other one, the answer is 1 + 0 = 1, which updateOnAirDeck() reads as no
            // reset. Without a cancel button it would be 0.
            const long cancelCount = cancelButtonTitle ? 1 : 0;
            for (std::size_t index = 0; index < otherButtonTitles.size(); ++index) {
                if (otherButtonTitles[index] == kDownloadAnswerTitle) {
                    const long tapped = cancelCount + static_cast<long>(index);
                    ZEQQueue::main().async([callback, tapped] { callback(tapped); });
                    break;
                }
            }
        }
        return;
    }
    auto alert = presenter->showAlertWithTitle(title, message, cancelButtonTitle, otherButtonTitles, std::move(callback));
    if (shown)
        *shown = std::move(alert);
}

// --- Reading the lists ---

std::optional<std::vector<std::string>> ZEQOnAirWordsUpdate::downloadWordsForDeck(const std::shared_ptr<ZEQDeck>& deck)
{
    return runsTamloEdition() ? downloadTamloWordsForDeck(deck) : downloadBrovixWordsForDeck(deck);
}

std::optional<std::vector<std::string>> ZEQOnAirWordsUpdate::downloadBrovixWordsForDeck(const std::shared_ptr<ZEQDeck>& deck)
{
    if (!deck)
        return std::nullopt;
    auto manager = m_manager.lock();
    auto client = manager ? manager->webManager() : nullptr;
    if (!client)
        client = ZEQWebManager::initWithBaseURL(ZEQDeckManager::contentHostURL());
    // The list of a deck named "Da Rud" is looked for as "Da%20Rud.txt" in the list folder.
    auto text = client->loadTextSynchronouslyWithURL(onAirWordsBaseURL() + "/" + percentEncodedSegment(deck->deckName()) + ".txt");
    // A text made of line breaks alone passes this test and gives an empty list, not none, so
    // callers have to check for both.
    if (!text || text->empty())
        return std::nullopt;
    return nonEmptyLines(*text);
}

std::optional<std::vector<std::string>> ZEQOnAirWordsUpdate::downloadTamloWordsForDeck(const std::shared_ptr<ZEQDeck>& deck)
{
    if (!deck)
        return std::nullopt;
    // Goes from identifier to name to table entry, so a deck missing from the table ends here
    // without a request.
    auto url = tamloWordListURLForDeckName(ZEQDeck::deckNameForDeckIdentifier(deck->deckIdentifier()));
    if (!url) {
        ZEQLog(lineTag("ZEQDeckManager::downloadTamloWordsForDeck", __LINE__) + " - no entry for deck '" + deck->deckIdentifier() + "'");
        return std::nullopt;
    }
    auto manager = m_manager.lock();
    auto client = manager ? manager->webManager() : nullptr;
    if (!client)
        client = ZEQWebManager::initWithBaseURL(ZEQDeckManager::contentHostURL());
    auto text = client->loadTextSynchronouslyWithURL(*url);
    if (!text)
        return std::nullopt;
    return nonEmptyLines(*text);
}

// --- Every deck at once ---

void ZEQOnAirWordsUpdate::updateOnAirDecksWithDownloadBeginHandler(std::function<void(std::string deckIdentifier)> downloadBeginHandler,
                                                                   ZEQOnAirDeckNamesCompletion completion)
{
    m_updatingOnAirResources.store(true);
    auto manager = m_manager.lock();
    const std::string function = "ZEQDeckManager::updateOnAirDecksWithDownloadBeginHandler";
    ZEQQueue::global().async(
        [this, manager, function, downloadBeginHandler = std::move(downloadBeginHandler), completion = std::move(completion)] {
            // The offered decks first: their contents must be there before their words can matter.
            ZEQGroup downloads;
            for (const auto& deck : manager->obtainableDecks()) {
                if (deck->isCustomDeck())
                    continue;
                if (deck->deckState() != ZEQDeckStateObtainable) {
                    ZEQLog(lineTag(function, __LINE__) + " - Skipping deck " + deck->deckIdentifier()
                           + " cause it's not in the obtainable state (current :" + deck->deckStateString() + ")");
                    continue;
                }
                // Counted before the download is asked for; if the answer came first, the group
                // could drop to zero and the wait end too early.
                downloads.enter();
                // The handler runs as a download ends, whether or not it succeeded, and the group
                // is left in both cases so that wait() cannot hang on a failure.
                manager->downloadDeck(deck, [downloads, deck, downloadBeginHandler](bool, std::optional<ZEQError>) {
                    if (downloadBeginHandler)
                        downloadBeginHandler(deck->deckIdentifier());
                    downloads.leave();
                });
            }
            downloads.wait();

            std::vector<std::string> decksWithoutWords;
            // Read after the wait, so that decks just downloaded can be among them. The lists are
            // then fetched one at a time, each blocking this queue's thread.
            for (const auto& deck : manager->ownedDecks()) {
                if (deck->isCustomDeck())
                    continue;
                auto words = downloadWordsForDeck(deck);
                if (!words || words->empty()) {
                    decksWithoutWords.push_back(deck->deckName());
                    continue;
                }
                if (!runsTamloEdition()) {
                    deck->setBrovixOnAirEnglishWords(*words);
                    ZEQLog("saved deck " + deck->description());
                    continue;
                }
                // An error in storing is only logged: the names handed to the completion are those
                // of decks without a list, not of decks that failed to take one.
                deck->updateTamloCustomWordListWithWords(*words, [deck](std::optional<std::vector<std::string>>,
                                                                        std::optional<ZEQError> error) {
                    ZEQLog("saved deck " + deck->description() + " with error: " + (error ? error->description() : std::string("(null)")));
                });
            }
            // Lowered before the completion is posted, so the completion can start another update.
            m_updatingOnAirResources.store(false);
            if (completion)
                ZEQQueue::main().async([completion, decksWithoutWords = std::move(decksWithoutWords)] { completion(decksWithoutWords); });
        });
}
