#pragma once

// The Da Rud word-list update: fetches the list published for a deck and hands its words to the
// deck, which stores them (word edition) or chooses and orders its own cards by them (Tamlo
// edition). It asks and informs the user through the alert presenter the screens set, and keeps
// the busy flag that holds off a second update and the catalogue update while it runs. The deck
// manager makes one and passes its word-list operations on to it.

#include "ZEQOnAirAlertPresenter.h"

#include "ZEQGuarded.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ZEQDeck;
class ZEQDeckManager;

class ZEQOnAirWordsUpdate {
public:
    // Answers a text to show to the user, or none.
    using ZEQOnAirMessageCompletion = std::function<void(std::optional<std::string> message)>;
    // Answers the names of the owned decks for which no word list was found.
    using ZEQOnAirDeckNamesCompletion = std::function<void(std::vector<std::string> deckNames)>;

    // The manager whose client fetches the lists and whose registry and downloads the every-deck
    // update uses; held weakly, and strongly by each update while it runs.
    explicit ZEQOnAirWordsUpdate(std::weak_ptr<ZEQDeckManager> manager);
    ZEQOnAirWordsUpdate(const ZEQOnAirWordsUpdate&) = delete;
    ZEQOnAirWordsUpdate& operator=(const ZEQOnAirWordsUpdate&) = delete;

    // A download runs or its words are being processed.
    bool isUpdatingOnAirResources() const { return m_updatingOnAirResources.load(); }

    // The alerts go to this presenter; held strongly. Without one the alerts are only logged and
    // a question takes its "Download" answer.
    void setOnAirAlertPresenter(std::shared_ptr<ZEQOnAirAlertPresenter> presenter) { m_onAirAlertPresenter.set(std::move(presenter)); }
    std::shared_ptr<ZEQOnAirAlertPresenter> onAirAlertPresenter() const { return m_onAirAlertPresenter.get(); }

    // Where the word lists are: the word edition's folder "brovix-onair" on the word-list host
    // ($BROVIX_ONAIR_WORDS_HOST, else the content host), and the Tamlo edition's share links
    // "s/<entry>?dl=1" on the file-hosting host ($BROVIX_FILE_HOSTING_HOST, else the content host).
    static std::string onAirWordsBaseURL();
    static std::optional<std::string> tamloWordListURLForDeckName(const std::string& deckName);

    // The checks of a Da Rud request, then the download. Main thread; the completion runs on the
    // main queue.
    void updateOnAirDeck(const std::shared_ptr<ZEQDeck>& deck, ZEQOnAirMessageCompletion completion);
    // The download and its processing; with the reset flag (Tamlo edition) only removes the
    // deck's list. Main thread; the completion runs on the main queue.
    void downloadAndProcessOnAirWordsForOnAirDeck(const std::shared_ptr<ZEQDeck>& deck, bool reset, ZEQOnAirMessageCompletion completion);
    // The edition's list for the deck: its non-empty lines in order, or none. Blocks while it
    // downloads, so never call it on the main thread.
    std::optional<std::vector<std::string>> downloadWordsForDeck(const std::shared_ptr<ZEQDeck>& deck);
    std::optional<std::vector<std::string>> downloadBrovixWordsForDeck(const std::shared_ptr<ZEQDeck>& deck);
    std::optional<std::vector<std::string>> downloadTamloWordsForDeck(const std::shared_ptr<ZEQDeck>& deck);
    // Every deck at once: downloads the offered decks, then fetches the owned decks' lists. The
    // handler runs on the main queue for each downloaded deck, the completion on the main queue.
    void updateOnAirDecksWithDownloadBeginHandler(std::function<void(std::string deckIdentifier)> downloadBeginHandler,
                                                  ZEQOnAirDeckNamesCompletion completion);

private:
    void showOnAirAlert(std::string title, std::optional<std::string> message, std::optional<std::string> cancelButtonTitle,
                        std::vector<std::string> otherButtonTitles, std::function<void(long buttonIndex)> callback,
                        std::shared_ptr<ZEQOnAirAlert>* shown = nullptr);
    // Stores the fetched words, or shows why none were stored; runs on the global queue.
    void processOnAirWords(const std::shared_ptr<ZEQDeckManager>& manager, const std::shared_ptr<ZEQDeck>& deck,
                           std::optional<std::vector<std::string>> words, ZEQOnAirMessageCompletion completion);

    std::weak_ptr<ZEQDeckManager> m_manager;
    std::atomic<bool> m_updatingOnAirResources{false};
    ZEQGuarded<std::shared_ptr<ZEQOnAirAlertPresenter>> m_onAirAlertPresenter;
};
