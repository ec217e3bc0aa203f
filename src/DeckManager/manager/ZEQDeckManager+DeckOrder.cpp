// The owned and obtainable deck orders: reading them at start-up, with the default order of the
// resources, the older version's order and the priority decks of the default order, and saving
// them as text files, one deck identifier a line.

#include "ZEQDeckManager.h"

#include "ZEQAppEnvironment.h"
#include "ZEQDeckFolder.h"
#include "ZEQFileIO.h"
#include "ZEQLog.h"
#include "ZEQUserDefaults.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Keeps two lists of deck identifiers on disk and hands them to the start-up chain. File reads and
// writes run on m_deckOrderQueue, and their completions are sent to the main queue, where the next
// read is started. The owned order is sought in the saved file, then in the user defaults, then in
// the resources; the first two also receive the priority entries they lack. The obtainable order
// is read once an owned one has been found and has no such fallback here. Updating the owned order
// changes the sort keys in memory first and the file later.
constexpr const char* kConfigurationFolder = "Configuration";
constexpr const char* kOrderFileExtension = "txt";
constexpr const char* kOlderOwnedOrderKey = "ZEOrderedDecksKey5";
// Marks a priority deck when it is the last dot part of a line in the bundled owned order: "a.b.x"
// stands for the deck "a.b".
constexpr const char* kPriorityMark = "x";

// Does nothing for a null completion, so callers may pass nullptr. The arguments are taken by
// value because the caller's locals may be gone when the posted lambda runs, and the lambda is
// mutable so that it can move them out.
template <typename... Args, typename Completion>
void completeOnMainQueue(Completion completion, Args... args)
{
    if (!completion)
        return;
    ZEQQueue::main().async([completion = std::move(completion), args...]() mutable { completion(std::move(args)...); });
}

// The length of the line break at the position, 0 when there is none. Every character the
// platform counts as a new line breaks a line on its own, so CR LF gives an empty line between.
std::size_t lineBreakLength(const std::string& text, std::size_t at)
{
    switch (static_cast<unsigned char>(text[at])) {
    case '\n':
    case '\r':
    case '\v':
    case '\f':
        return 1;
    case 0xC2: // U+0085 next line
        // compare stops at the end of the text, so a lead byte without its remaining bytes
        // compares unequal and counts as no break.
        return text.compare(at, 2, "\xC2\x85") == 0 ? 2 : 0;
    case 0xE2: // U+2028 line separator, U+2029 paragraph separator
        return text.compare(at, 3, "\xE2\x80\xA8") == 0 || text.compare(at, 3, "\xE2\x80\xA9") == 0 ? 3 : 0;
    default:
        return 0;
    }
}

// Empty lines are kept, because the priority lookup uses line numbers as positions. N breaks give
// N + 1 lines: "a\n\nb" gives "a", "" and "b", and an empty text gives one empty line.
std::vector<std::string> splitAtLineBreaks(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t length = lineBreakLength(text, at);
        if (length == 0) {
            // Stepping by single bytes cannot find a break inside another character: in valid
            // UTF-8 the lead bytes 0xC2 and 0xE2 do not occur as continuation bytes.
            ++at;
            continue;
        }
        lines.push_back(text.substr(start, at - start));
        at += length;
        start = at;
    }
    lines.push_back(text.substr(start));
    return lines;
}

std::string withoutSpaces(std::string text)
{
    std::erase(text, ' ');
    return text;
}

// The text after the last ".", or the whole text without one.
std::string lastDotPart(const std::string& text)
{
    std::size_t dot = text.rfind('.');
    return dot == std::string::npos ? text : text.substr(dot + 1);
}

// Puts breaks between entries and none after the last, since splitAtLineBreaks would read a
// closing break as one more, empty entry.
std::string joinLines(const ZEQDeckOrder& order)
{
    std::string text;
    for (std::size_t i = 0; i < order.size(); ++i) {
        if (i > 0)
            text += '\n';
        text += order[i];
    }
    return text;
}

// Inserts every priority deck the order lacks at its index in the default order, clamped to the
// order's length at that moment. Lower indexes go first, so that priority decks keep the
// sequence the default order gives them.
ZEQDeckOrder insertingPriorityEntries(ZEQDeckOrder order, const ZEQDeckManager::ZEQPriorityIndexLookup& lookup)
{
    std::vector<std::pair<std::size_t, std::string>> entries;
    for (const auto& [identifier, index] : lookup)
        entries.emplace_back(index, identifier);
    std::sort(entries.begin(), entries.end());
    // With the order A, B and the priority decks P at 0 and Q at 5, P gives P, A, B; Q is then
    // clamped to 3 and goes last. A priority deck already in the order keeps its place, even if
    // that differs from its default index.
    for (const auto& [index, identifier] : entries) {
        if (std::find(order.begin(), order.end(), identifier) != order.end())
            continue;
        order.insert(order.begin() + static_cast<std::ptrdiff_t>(std::min(index, order.size())), identifier);
    }
    return order;
}

// The older version's owned order: deck names made into identifiers of this version.
std::optional<ZEQDeckOrder> olderOwnedOrder()
{
    ZEQValue names = ZEQUserDefaults::standardUserDefaults().objectForKey(kOlderOwnedOrderKey);
    // No value makes loadOwnedDeckOrderWithCompletionHandler go on to the bundled order, so an
    // empty array is treated like a missing key.
    if (!names.isArray() || names.asArray().empty())
        return std::nullopt;
    ZEQDeckOrder order;
    for (const auto& name : names.asArray()) {
        if (!name.isString())
            continue;
        auto identifier = ZEQDeck::deckIdentifierForDeckName(name.asString());
        // A name that gives no identifier is skipped, and the rest keep their sequence.
        if (!identifier)
            continue;
        if (auto translated = ZEQDeck::translatedDeckIdentifierFromExternal(identifier.value()))
            order.push_back(*translated);
    }
    return order;
}

} // namespace

// --- Locations ---

std::string ZEQDeckManager::ownedDeckOrderFileName()
{
    return ZEQAppEnvironment::shared().bundleIdentifier() + ".OwnedDeckOrder." + kOrderFileExtension;
}

std::string ZEQDeckManager::obtainableDeckOrderFileName()
{
    return ZEQAppEnvironment::shared().bundleIdentifier() + ".ObtainableDeckOrder." + kOrderFileExtension;
}

// Looks for the name that ownedDeckOrderFileName gives the saved file, here without its extension,
// so the two must be changed together.
std::optional<std::string> ZEQDeckManager::bundledOwnedDeckOrderURL()
{
    return ZEQAppEnvironment::shared().pathForResource(ZEQAppEnvironment::shared().bundleIdentifier() + ".OwnedDeckOrder",
                                                       kOrderFileExtension);
}

std::string ZEQDeckManager::ownedDeckOrderURL() const
{
    return ZEQDeckFolder::appendingPathComponent(ZEQDeckFolder::appendingPathComponent(m_presentedItemURL, kConfigurationFolder),
                                                 ownedDeckOrderFileName());
}

std::string ZEQDeckManager::obtainableDeckOrderURL() const
{
    return ZEQDeckFolder::appendingPathComponent(ZEQDeckFolder::appendingPathComponent(m_presentedItemURL, kConfigurationFolder),
                                                 obtainableDeckOrderFileName());
}

// --- Reading ---

std::string ZEQDeckManager::cleanDeckIdentifier(const std::string& entry)
{
    // Spaces go first, so that "a.b. x" is recognised as marked too. One mark is cut off: "a.b.x"
    // becomes "a.b", while "a.bx" stays whole because its last part is not exactly the mark.
    std::string text = withoutSpaces(entry);
    std::size_t dot = text.rfind('.');
    if (dot != std::string::npos && text.compare(dot + 1, std::string::npos, kPriorityMark) == 0)
        return text.substr(0, dot);
    if (dot == std::string::npos && text == kPriorityMark)
        return std::string();
    return text;
}

// Completes with an order, with an error, or with neither when the bytes are not valid UTF-8.
// Callers therefore have to test the order itself; a missing error does not prove that there is
// one.
void ZEQDeckManager::loadDeckOrderWithURL(const std::optional<std::string>& url, bool clean, ZEQDeckOrderCompletion completion)
{
    const std::string function = ZEQ_FUNCTION_NAME;
    m_deckOrderQueue.async([url, clean, function, completion = std::move(completion)]() mutable {
        if (!url) {
            completeOnMainQueue(std::move(completion), std::optional<ZEQDeckOrder>(),
                                std::optional<ZEQError>(ZEQFileError(ZEQFileReadNoSuchFileError, std::string(),
                                                                     "The deck order file is missing from the resources.")));
            return;
        }
        auto data = ZEQFileIO::readFile(*url);
        if (!data) {
            // The error is passed on as it is because loadDecks examines its domain and code: a
            // missing obtainable file beside a good owned order is a first launch, not a failure.
            completeOnMainQueue(std::move(completion), std::optional<ZEQDeckOrder>(), data.optionalError());
            return;
        }
        std::string text(data.value().begin(), data.value().end());
        if (!ZEQDeckFolder::isValidUTF8(text)) {
            ZEQLog(function + " - no text in deck order file " + *url);
            completeOnMainQueue(std::move(completion), std::optional<ZEQDeckOrder>(), std::optional<ZEQError>());
            return;
        }
        ZEQDeckOrder entries = splitAtLineBreaks(text);
        if (clean)
            std::transform(entries.begin(), entries.end(), entries.begin(), cleanDeckIdentifier);
        completeOnMainQueue(std::move(completion), std::optional<ZEQDeckOrder>(std::move(entries)), std::optional<ZEQError>());
    });
}

// Reads the lines uncleaned, since cleaning would strip the marks looked for here. A failed read
// gives no lookup, and its error is dropped.
void ZEQDeckManager::loadOwnedPriorityIndexLookupDictionaryWithCompletionHandler(ZEQPriorityIndexLookupCompletion completion)
{
    loadDeckOrderWithURL(bundledOwnedDeckOrderURL(), false,
                         [completion = std::move(completion)](std::optional<ZEQDeckOrder> lines, std::optional<ZEQError>) {
                             if (!completion)
                                 return;
                             if (!lines) {
                                 completion(std::nullopt);
                                 return;
                             }
                             ZEQPriorityIndexLookup lookup;
                             // The index counts lines from 0, unmarked and empty ones included:
                             // "a.b.x" on the third line gives "a.b" the index 2. A deck marked
                             // twice keeps the later index.
                             for (std::size_t index = 0; index < lines->size(); ++index) {
                                 const std::string& line = (*lines)[index];
                                 std::string text = withoutSpaces(line);
                                 // The dot is required because lastDotPart returns a text without
                                 // one whole, and a lone "x" would otherwise pass as a marked deck
                                 // with an empty identifier.
                                 if (text.find('.') != std::string::npos && lastDotPart(text) == kPriorityMark)
                                     lookup[cleanDeckIdentifier(line)] = index;
                             }
                             completion(std::move(lookup));
                         });
}

// A saved file that cannot be read, for whatever reason, leads on to the next source, and its
// error is dropped. An error reaches the caller only when the bundled order fails as well. The
// captured manager keeps the object alive between the steps.
void ZEQDeckManager::loadOwnedDeckOrderWithCompletionHandler(ZEQDeckOrderCompletion completion)
{
    auto manager = shared_from_this();
    // Every step starts from the main queue, where the read before it completed.
    auto withPriorityEntries = [manager](ZEQDeckOrder base, ZEQDeckOrderCompletion completion) {
        manager->loadOwnedPriorityIndexLookupDictionaryWithCompletionHandler(
            [base = std::move(base), completion = std::move(completion)](std::optional<ZEQPriorityIndexLookup> lookup) {
                // A missing lookup is no failure: the base order is still usable and is returned
                // unchanged.
                if (completion)
                    completion(lookup ? insertingPriorityEntries(base, *lookup) : base, std::nullopt);
            });
    };
    loadDeckOrderWithURL(ownedDeckOrderURL(), true,
                         [manager, withPriorityEntries, completion = std::move(completion)](std::optional<ZEQDeckOrder> saved,
                                                                                            std::optional<ZEQError>) mutable {
                             if (saved) {
                                 withPriorityEntries(std::move(*saved), std::move(completion));
                                 return;
                             }
                             if (auto older = olderOwnedOrder()) {
                                 withPriorityEntries(std::move(*older), std::move(completion));
                                 return;
                             }
                             // The bundled order needs no insertion, because its priority decks
                             // already stand at their own lines; cleaning just removes their
                             // marks.
                             manager->loadDeckOrderWithURL(bundledOwnedDeckOrderURL(), true, std::move(completion));
                         });
}

void ZEQDeckManager::loadObtainableDeckOrderWithCompletionHandler(ZEQDeckOrderCompletion completion)
{
    loadDeckOrderWithURL(obtainableDeckOrderURL(), true, std::move(completion));
}

void ZEQDeckManager::loadDeckOrdersWithCompletionHandler(ZEQDeckOrdersCompletion completion)
{
    auto manager = shared_from_this();
    loadOwnedDeckOrderWithCompletionHandler([manager, completion = std::move(completion)](std::optional<ZEQDeckOrder> owned,
                                                                                          std::optional<ZEQError> error) mutable {
        // Without an owned order the obtainable one is not read, and the error belongs to the
        // owned read. Past this point an error concerns the obtainable order, and the owned one is
        // still delivered with it.
        if (!owned) {
            if (completion)
                completion(std::nullopt, std::nullopt, std::move(error));
            return;
        }
        manager->loadObtainableDeckOrderWithCompletionHandler([owned = std::move(owned), completion = std::move(completion)](
                                                                  std::optional<ZEQDeckOrder> obtainable, std::optional<ZEQError> error) {
            if (completion)
                completion(owned, std::move(obtainable), std::move(error));
        });
    });
}

// --- Writing ---

void ZEQDeckManager::saveDeckOrder(const ZEQDeckOrder& order, const std::string& url, ZEQDeckCompletion completion)
{
    const std::string function = ZEQ_FUNCTION_NAME;
    // Order and address are copied into the task, so the caller may change its own order right
    // after the call.
    m_deckOrderQueue.async([order, url, function, completion = std::move(completion)]() mutable {
        std::error_code folderError;
        fs::path folder = fs::path(url).parent_path();
        fs::create_directories(folder, folderError);
        // The second test catches a path that is no folder although no error was reported; ENOTDIR
        // then stands in as the underlying error.
        if (folderError || !fs::is_directory(folder)) {
            ZEQError error = ZEQFileError(ZEQFileWriteUnknownError, folder.string(),
                                          "The folder \u201c" + folder.string() + "\u201d couldn\u2019t be created.")
                                 .withUnderlyingError(ZEQPOSIXError(folderError ? folderError.value() : ENOTDIR, folder.string()));
            completeOnMainQueue(std::move(completion), std::optional<ZEQError>(std::move(error)));
            return;
        }
        // The new text goes into a file of its own that then replaces the old one: a failed
        // write leaves the old order in place instead of none.
        auto written = ZEQFileIO::writeFileAtomically(url, joinLines(order));
        // updateOwnedDecksOrder passes no completion, so for its saves this log line is what
        // reports a failed write.
        if (!written)
            ZEQLog(function + " - Error saving deck order: " + written.error().description());
        completeOnMainQueue(std::move(completion), written.optionalError());
    });
}

void ZEQDeckManager::saveOwnedDeckOrder(const ZEQDeckOrder& order, ZEQDeckCompletion completion)
{
    saveDeckOrder(order, ownedDeckOrderURL(), std::move(completion));
}

void ZEQDeckManager::saveObtainableDeckOrder(const ZEQDeckOrder& order, ZEQDeckCompletion completion)
{
    saveDeckOrder(order, obtainableDeckOrderURL(), std::move(completion));
}

// The sort keys change before the call returns, while the file follows on the queue.
// finishLoadingDecks uses this to replace the saved order with the decks that are in fact owned
// after loading.
void ZEQDeckManager::updateOwnedDecksOrder(const ZEQDeckOrder& order)
{
    setOwnedSortKeys(order);
    saveOwnedDeckOrder(order, nullptr);
}

void ZEQDeckManager::removeFromOwnedDecksOrderUnlessOwned(const std::shared_ptr<ZEQDeck>& deck)
{
    auto order = ownedSortKeys();
    if (!deck || !order)
        return;
    const auto owned = ownedDecks();
    // Ownership is decided by the deck object, not by its identifier: find compares the shared
    // pointers, so another object with the same identifier does not count as this deck.
    if (std::find(owned.begin(), owned.end(), deck) != owned.end() || isDeckOwnedByOlderVersion(deck->deckIdentifier()))
        return;
    // Works on a local copy of the keys and removes repeated entries too. When nothing was
    // removed, neither the keys nor the file are touched.
    if (std::erase(*order, deck->deckIdentifier()) > 0)
        updateOwnedDecksOrder(*order);
}

// Deletes the files on the calling thread and leaves the sort keys in memory as they are. Errors
// are ignored, so a file that does not exist is fine. With the files gone, the next loading takes
// the owned order from the user defaults or the resources.
void ZEQDeckManager::removeSavedDeckOrders()
{
    std::error_code ignored;
    fs::remove(ownedDeckOrderURL(), ignored);
    fs::remove(obtainableDeckOrderURL(), ignored);
}
