/*
 * Keeps one older-format custom deck in memory and in step with its folder, where a property list
 * holds the texts and words and PNG files hold the pictures. Decks come from deckWithID, which
 * shares one object per ID for as long as somebody holds it, so edits made in different places
 * meet in the same state. Text setters change memory alone; word edits, writeDict and archive put
 * the dictionary on disk, and unarchive loads everything back from there. Pictures are looked up
 * in the cache, then the folder, then the application's resources. m_mutex is not recursive, so a
 * method releases it before it calls another one that locks.
 */
#include "ZEQBrovixLegacyCustomDeck.h"

#include "UIImage+ZEQAdditions.h"
#include "ZEQAppEnvironment.h"
#include "ZEQDeck.h"
#include "ZEQDeckFolder.h"
#include "ZEQDeckManager.h"
#include "ZEQFileIO.h"
#include "ZEQImageNamed.h"
#include "ZEQLegacyCustomDecks.h"
#include "ZEQLocalization.h"
#include "ZEQLog.h"
#include "ZEQNotificationCenter.h"
#include "ZEQPropertyList.h"
#include "ZEQZipArchive.h"
#include "ZEQZipWriter.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>

namespace fs = std::filesystem;

namespace {

// Serves twice: as the start of deck IDs, which are also folder names, and as the base name of the
// resource pictures that fallbackImageNamed looks up.
constexpr const char* kLegacyDeckNamePrefix = "BuildYourOwn";
constexpr const char* kLegacyImageExtension = "png";
constexpr const char* kLegacyThumbnailSuffix = "-thumb";
constexpr const char* kBlankSuffix = "-blank";
constexpr const char* kOverlaySuffix = "-overlay@2x";
constexpr const char* kUntitled = "Untitled";
constexpr const char* kDefaultDescriptionKey = "CustomDeckDefaultDescription";
constexpr const char* kDefaultDescription =
    "Here's your chance to design your very own Brovix! deck. You can choose the name, the cover art, and fill it with "
    "as many cards as you can write!\n\nYou are the creator of your destiny. Use your power wisely!";

// Guards the map that sharedDecks() returns; hold it for as long as the reference to the map is in
// use.
std::mutex& sharedDecksMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The decks in use, by ID; a deck nobody holds any more is read afresh when it is asked for again.
std::map<std::string, std::weak_ptr<ZEQBrovixLegacyCustomDeck>>& sharedDecks()
{
    static std::map<std::string, std::weak_ptr<ZEQBrovixLegacyCustomDeck>> decks;
    return decks;
}

bool endsWith(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The text must end with the suffix, so callers check with endsWith first; for a shorter text the
// unsigned subtraction would wrap round.
std::string withoutSuffix(const std::string& text, const std::string& suffix)
{
    return text.substr(0, text.size() - suffix.size());
}

// Each search resumes behind the inserted replacement, so a replacement that contains the target
// is not replaced again. The target must not be empty, because an empty one is found at every
// position and the loop would not end.
std::string legacyReplacingOccurrences(std::string text, const std::string& target, const std::string& replacement)
{
    for (std::size_t at = text.find(target); at != std::string::npos; at = text.find(target, at + replacement.size()))
        text.replace(at, target.size(), replacement);
    return text;
}

std::string trimmed(const std::string& text)
{
    const char* whitespace = " \t\n\r\f\v";
    std::size_t first = text.find_first_not_of(whitespace);
    if (first == std::string::npos)
        return {};
    // Both positions are inclusive, hence the + 1: for " ab " first is 1 and the last kept
    // position is 2, which gives a length of 2.
    return text.substr(first, text.find_last_not_of(whitespace) - first + 1);
}

std::uint32_t legacySystemRandomNumber()
{
    // The generator is seeded once and shared by all threads; drawing a number changes its state,
    // so each draw happens under the lock.
    static std::mutex mutex;
    static std::mt19937 generator{std::random_device{}()};
    std::lock_guard<std::mutex> lock(mutex);
    return static_cast<std::uint32_t>(generator());
}

// The resource's localised overlay: the one of a preferred language, else the plain one.
ZEQImage localizedOverlay(const std::string& resourceName)
{
    const auto& environment = ZEQAppEnvironment::shared();
    const std::string name = resourceName + kOverlaySuffix;
    for (const auto& language : ZEQLocalization::preferredLanguages()) {
        // The first language that has the file decides. When that file cannot be read the answer
        // is the null image, and no further language is tried. The scale of 2.0 matches the "@2x"
        // in the name.
        if (auto path = environment.pathForResource(name, kLegacyImageExtension, language + ".lproj"))
            return ZEQImage::readFile(*path, 2.0).valueOr(ZEQImage());
    }
    if (auto path = environment.pathForResource(name, kLegacyImageExtension))
        return ZEQImage::readFile(*path, 2.0).valueOr(ZEQImage());
    return {};
}

} // namespace

std::shared_ptr<ZEQBrovixLegacyCustomDeck> ZEQBrovixLegacyCustomDeck::deckWithID(const std::string& deckID)
{
    // The ID becomes the deck's folder name.
    if (!deckID.starts_with(kLegacyDeckNamePrefix) || !ZEQDeckFolder::isPlainPathComponent(deckID))
        return nullptr;
    // Held from the lookup until the new deck is registered, including the reading of its folder;
    // otherwise two threads asking for the same ID could each make a deck. The deck's own mutex is
    // taken inside this one by readDict, so code that holds a deck's mutex must not call
    // deckWithID.
    std::lock_guard<std::mutex> lock(sharedDecksMutex());
    auto& decks = sharedDecks();
    // Looking up an unknown ID adds an empty entry, whose lock() gives null just as for a deck
    // that has been released; the assignment below fills it.
    if (auto existing = decks[deckID].lock())
        return existing;
    // The constructor is private, which rules out std::make_shared here. A shared_ptr must own the
    // deck, since unarchive calls shared_from_this().
    std::shared_ptr<ZEQBrovixLegacyCustomDeck> deck(new ZEQBrovixLegacyCustomDeck(deckID));
    deck->readDict();
    decks[deckID] = deck;
    return deck;
}

std::string ZEQBrovixLegacyCustomDeck::deckIDForIndex(int index)
{
    // Sixteen bytes hold any 32-bit int with its sign and terminator (at most 12). The width is a
    // minimum: 7 gives "07" and 123 gives "123".
    char digits[16];
    std::snprintf(digits, sizeof digits, "%02d", index);
    return std::string(kLegacyDeckNamePrefix) + digits;
}

std::vector<std::shared_ptr<ZEQBrovixLegacyCustomDeck>> ZEQBrovixLegacyCustomDeck::storedDecks()
{
    std::vector<std::string> names;
    std::error_code error;
    // The error_code forms keep a missing or unreadable folder from throwing: the loop does not
    // start, or ends early, and the names found so far are used.
    for (fs::directory_iterator it(ZEQLegacyCustomDecks::legacyDecksFolderURL(), error), end; !error && it != end; it.increment(error)) {
        // Separate from the loop's error, so that an entry whose type cannot be determined is
        // passed over without ending the listing.
        std::error_code kind;
        std::string name = it->path().filename().string();
        // Archives lie in the same folder and may have a title that begins with the prefix; being
        // files, they fail the directory test.
        if (name.starts_with(kLegacyDeckNamePrefix) && it->is_directory(kind))
            names.push_back(std::move(name));
    }
    // Directory iteration has no fixed order. The comparison is by characters, so two-digit
    // indexes come in numeric order, but "BuildYourOwn100" comes before "BuildYourOwn11".
    std::sort(names.begin(), names.end());
    std::vector<std::shared_ptr<ZEQBrovixLegacyCustomDeck>> decks;
    for (const auto& name : names) {
        if (auto deck = deckWithID(name))
            decks.push_back(std::move(deck));
    }
    return decks;
}

std::string ZEQBrovixLegacyCustomDeck::archivedDecksFolderURL()
{
    return ZEQDeckFolder::appendingPathComponent(ZEQAppEnvironment::shared().documentsPath(), kArchivedDecksFolder);
}

ZEQStatus ZEQBrovixLegacyCustomDeck::removeArchivedDecks()
{
    // A folder that does not exist is no error for remove_all, so removing the archives twice
    // succeeds both times.
    std::error_code error;
    fs::remove_all(archivedDecksFolderURL(), error);
    if (error)
        return ZEQPOSIXError(error.value(), archivedDecksFolderURL());
    return {};
}

ZEQSize ZEQBrovixLegacyCustomDeck::thumbnailSize()
{
    if (ZEQAppEnvironment::shared().deviceProfile().isTablet())
        return {238, 368};
    return {138, 217};
}

// Sets the ID alone; deckWithID calls readDict before it hands the deck out.
ZEQBrovixLegacyCustomDeck::ZEQBrovixLegacyCustomDeck(std::string deckID)
    : m_deckID(std::move(deckID))
{
}

std::string ZEQBrovixLegacyCustomDeck::deckID() const
{
    return m_deckID;
}

std::string ZEQBrovixLegacyCustomDeck::folderURL() const
{
    return ZEQDeckFolder::appendingPathComponent(ZEQLegacyCustomDecks::legacyDecksFolderURL(), m_deckID);
}

// --- Texts ---

std::string ZEQBrovixLegacyCustomDeck::title() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_title;
}

// Changes memory only; the title reaches the disk with the next writeDict, which word edits and
// archive also call. An equal title leaves the rendering flag as it is, and a changed one never
// clears it: that takes setNeedsRendering(false).
void ZEQBrovixLegacyCustomDeck::setTitle(const std::optional<std::string>& title)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::string value = title.value_or(std::string());
    if (value != m_title)
        m_needsRendering = true;
    m_title = std::move(value);
}

std::string ZEQBrovixLegacyCustomDeck::description() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The default text is given out but not stored: dictionary() writes the empty string, so the
    // text keeps following the current language.
    if (m_description.empty())
        return ZEQLocalizedString(kDefaultDescriptionKey, kDefaultDescription);
    return m_description;
}

void ZEQBrovixLegacyCustomDeck::setDescription(const std::optional<std::string>& description)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_description = description.value_or(std::string());
}

ZEQDictionary ZEQBrovixLegacyCustomDeck::imagePlacement() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_imagePlacement;
}

void ZEQBrovixLegacyCustomDeck::setImagePlacement(const std::optional<ZEQDictionary>& placement)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    ZEQDictionary value = placement.value_or(ZEQDictionary());
    if (value != m_imagePlacement)
        m_needsRendering = true;
    m_imagePlacement = std::move(value);
}

bool ZEQBrovixLegacyCustomDeck::needsRendering() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_needsRendering;
}

void ZEQBrovixLegacyCustomDeck::setNeedsRendering(bool flag)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_needsRendering = flag;
}

ZEQColor ZEQBrovixLegacyCustomDeck::backTextColor() const
{
    return ZEQColor::white();
}

// --- Words ---

std::vector<std::string> ZEQBrovixLegacyCustomDeck::words() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_words;
}

void ZEQBrovixLegacyCustomDeck::addWord(const std::string& word)
{
    {
        // The inner block ends the lock before writeDict, which locks again through dictionary();
        // holding it across that call would deadlock.
        std::lock_guard<std::mutex> lock(m_mutex);
        // The comparison is exact, so words that differ only in case count as different. A refused
        // word causes neither a write nor a reshuffle.
        if (word.empty() || std::find(m_words.begin(), m_words.end(), word) != m_words.end())
            return;
        // The word stays in memory even when the write below fails; writeDict logs the error, and
        // a later successful write includes the word.
        m_words.insert(m_words.begin(), word);
    }
    (void)writeDict();
    reshuffleWords();
}

void ZEQBrovixLegacyCustomDeck::removeWord(const std::string& word)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto found = std::find(m_words.begin(), m_words.end(), word);
        if (found == m_words.end())
            return;
        // At most one occurrence goes. readDict does not filter duplicates, so a word listed twice
        // in the file is still there once afterwards.
        m_words.erase(found);
    }
    (void)writeDict();
    reshuffleWords();
}

// The deck manager deals this deck's words anew: the present custom deck of the same name stands
// for it there.
void ZEQBrovixLegacyCustomDeck::reshuffleWords() const
{
    auto identifier = ZEQDeck::deckIdentifierForDeckName(deckID());
    if (!identifier)
        return;
    ZEQDeckManager::sharedManager()->reshuffleWordsForDeck(identifier.value());
}

std::vector<std::string> ZEQBrovixLegacyCustomDeck::shuffledWords(const RandomSource& random) const
{
    // words() copies the list under the lock, so the exchanges and the caller's random source run
    // without it.
    std::vector<std::string> shuffled = words();
    const std::size_t count = shuffled.size();
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t r = random ? random() : legacySystemRandomNumber();
        // The remainder picks one of the positions from i to the end. With 3 words, i = 1 and r =
        // 5, 5 % 2 is 1 and positions 1 and 2 are exchanged. The divisor is never 0 because i
        // stays below count; in the last round it is 1 and the word stays in place, though a
        // number is still drawn.
        std::swap(shuffled[i], shuffled[i + r % (count - i)]);
    }
    return shuffled;
}

// --- Storage ---

ZEQDictionary ZEQBrovixLegacyCustomDeck::dictionary() const
{
    // Takes the lock itself, so callers must not hold it. The four values are copied together and
    // form one consistent snapshot for writeDict.
    std::lock_guard<std::mutex> lock(m_mutex);
    return {
        {ZEQLegacyCustomDecks::kTitleKey, m_title},
        {ZEQLegacyCustomDecks::kDescriptionKey, m_description},
        {ZEQLegacyCustomDecks::kImagePlacementKey, m_imagePlacement},
        {ZEQLegacyCustomDecks::kWordsKey, ZEQArray(m_words.begin(), m_words.end())},
    };
}

// Replaces the texts, placement and words with what the file holds. A missing or unreadable file
// leaves them all empty and reports nothing; a value of the wrong type counts as absent without
// affecting the others.
void ZEQBrovixLegacyCustomDeck::readDict()
{
    auto content = ZEQPropertyList::readFile(ZEQDeckFolder::appendingPathComponent(folderURL(), ZEQLegacyCustomDecks::kInfoPlist));
    ZEQDictionary info;
    if (content.ok() && content.value().isDictionary())
        info = content.value().asDictionary();
    auto string = [&](const char* key) {
        auto found = info.find(key);
        return found != info.end() && found->second.isString() ? found->second.asString() : std::string();
    };
    // Locked only after the file has been read, so other threads do not wait for the disk.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_title = string(ZEQLegacyCustomDecks::kTitleKey);
    m_description = string(ZEQLegacyCustomDecks::kDescriptionKey);
    m_imagePlacement.clear();
    if (auto found = info.find(ZEQLegacyCustomDecks::kImagePlacementKey); found != info.end() && found->second.isDictionary())
        m_imagePlacement = found->second.asDictionary();
    m_words.clear();
    if (auto found = info.find(ZEQLegacyCustomDecks::kWordsKey); found != info.end() && found->second.isArray()) {
        for (const auto& word : found->second.asArray()) {
            if (word.isString() && !word.asString().empty())
                m_words.push_back(word.asString());
        }
    }
    // The picture files may have been replaced along with the dictionary, as by unarchive, so
    // cached images can no longer be relied on.
    m_imageCache.clear();
}

ZEQStatus ZEQBrovixLegacyCustomDeck::writeDict()
{
    std::error_code error;
    // The result is not checked here: if the folder is still missing, the write below fails and
    // its error is the one returned.
    fs::create_directories(folderURL(), error);
    auto written = ZEQPropertyList::writeFile(ZEQValue(dictionary()),
                                              ZEQDeckFolder::appendingPathComponent(folderURL(), ZEQLegacyCustomDecks::kInfoPlist));
    if (!written)
        ZEQLog("ZECustomDeck writeDict error: " + written.error().description());
    return written;
}

// The path is also the key in m_imageCache. The name goes in unchecked, so imageNamed and setImage
// test it first, while archive passes constants.
std::string ZEQBrovixLegacyCustomDeck::pathForImageNamed(const std::string& name) const
{
    return ZEQDeckFolder::appendingPathComponent(folderURL(), name + "." + kLegacyImageExtension);
}

ZEQImage ZEQBrovixLegacyCustomDeck::imageNamed(const std::string& name)
{
    if (!ZEQDeckFolder::isPlainPathComponent(name))
        return {};
    const std::string path = pathForImageNamed(name);
    {
        // Released before the file is read, so a slow load does not block other users of the deck.
        // Two threads may then load the same picture, and the later one's image stays in the
        // cache.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (auto cached = m_imageCache.find(path); cached != m_imageCache.end())
            return cached->second;
    }
    std::error_code error;
    // The resources stand in for a missing file alone; a file that exists but cannot be decoded
    // gives the null image.
    ZEQImage image = fs::exists(path, error) ? ZEQImage::readFile(path).valueOr(ZEQImage()) : fallbackImageNamed(name);
    // A null image is not cached, so the next call tries again. A resource picture is cached under
    // the path of the missing file, until setImage, archive or readDict replaces or drops it.
    if (!image.isNull()) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_imageCache[path] = image;
    }
    return image;
}

ZEQImage ZEQBrovixLegacyCustomDeck::fallbackImageNamed(const std::string& name) const
{
    // Turns the deck's picture name into a resource name: "image-back" becomes
    // "BuildYourOwn-back".
    const std::string resource = legacyReplacingOccurrences(name, kImage, kLegacyDeckNamePrefix);
    if (endsWith(resource, kLegacyThumbnailSuffix)) {
        // Calls itself with the original name, not the resource name, since the replacement is
        // made again there. "image-thumb" leads to "image", thus to "BuildYourOwn" with its
        // overlay, which is then scaled down.
        ZEQImage full = fallbackImageNamed(withoutSuffix(name, kLegacyThumbnailSuffix));
        return full.isNull() ? full : UIImage::scaledToSize(full, thumbnailSize());
    }
    // "image-back-blank" becomes "BuildYourOwn-back-blank" and loads "BuildYourOwn-back", returned
    // before the overlay is added.
    if (endsWith(resource, kBlankSuffix))
        return ZEQImageNamed(withoutSuffix(resource, kBlankSuffix));
    ZEQImage image = ZEQImageNamed(resource);
    if (image.isNull())
        return image;
    return UIImage::imageWithForegroundImage(image, localizedOverlay(resource));
}

ZEQStatus ZEQBrovixLegacyCustomDeck::setImage(const ZEQImage& image, const std::string& name)
{
    if (image.isNull() || !ZEQDeckFolder::isPlainPathComponent(name))
        return ZEQError::make(ZEQCocoaErrorDomain, ZEQFileWriteUnknownError, "No image or no plain image name to write.");
    auto data = image.pngData();
    if (!data)
        return data.error();
    std::error_code ignored;
    fs::create_directories(folderURL(), ignored);
    const std::string path = pathForImageNamed(name);
    if (auto written = ZEQFileIO::writeFileAtomically(path, data.value()); !written)
        return written;
    // Reached only after the file was written, so a failed write leaves the earlier cached image
    // matching the file on disk.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_imageCache[path] = image;
    return {};
}

// --- Archives ---

std::string ZEQBrovixLegacyCustomDeck::archiveFileNameForTitle(const std::string& title)
{
    // The title is the user's text; as a file name it may neither climb out of the decks folder
    // nor name a folder of its own.
    std::string name = trimmed(title);
    // Swaps one character for another before the name is tested, so the title " Cats/Dogs " still
    // gives "Cats-Dogs.deck" and not the untitled name.
    std::replace(name.begin(), name.end(), '/', '-');
    name.erase(std::remove(name.begin(), name.end(), '\0'), name.end());
    if (!ZEQDeckFolder::isPlainPathComponent(name))
        name = kUntitled;
    return name + "." + kArchiveExtension;
}

ZEQResult<std::string> ZEQBrovixLegacyCustomDeck::archive()
{
    // Must come first, because the archive is packed from the files on disk and would otherwise
    // miss text changes held in memory.
    if (auto written = writeDict(); !written)
        return written.error();
    // The cover photo and the dictionary stay in the folder; these three rendered pictures are
    // left out of the archive.
    for (const char* rendered : {kThumbnailImage, kBackImage, kBlankBackImage}) {
        const std::string path = pathForImageNamed(rendered);
        std::error_code ignored;
        fs::remove(path, ignored);
        std::lock_guard<std::mutex> lock(m_mutex);
        // Without this, imageNamed would keep answering with the picture whose file has just been
        // deleted.
        m_imageCache.erase(path);
    }
    // The archive is placed beside the deck's folder, not inside it, so a later archive does not
    // pack an earlier one.
    const std::string archivePath = ZEQDeckFolder::appendingPathComponent(ZEQLegacyCustomDecks::legacyDecksFolderURL(),
                                                                          archiveFileNameForTitle(title()));
    if (auto packed = writeZipArchiveOfFolder(folderURL(), archivePath); !packed)
        return packed.error();
    return archivePath;
}

ZEQStatus ZEQBrovixLegacyCustomDeck::unarchive(const std::string& archivePath)
{
    // The folder is replaced only by a whole unpacked archive, so a damaged archive leaves the
    // deck as it was.
    ZEQZipExtractionOptions options;
    options.nameForErrors = ZEQDeckFolder::lastPathComponent(archivePath);
    if (auto unpacked = extractArchiveSafely(archivePath, folderURL(), options); !unpacked)
        return unpacked;
    // Has to follow the unpacking, since it reads the new files and drops images cached from the
    // old ones.
    readDict();
    // Posted after the new state is complete and with no lock held, so an observer may call the
    // deck's methods straight away.
    ZEQNotificationCenter::defaultCenter().postNotificationName(kUnarchivedDeckNotification, shared_from_this());
    return {};
}
