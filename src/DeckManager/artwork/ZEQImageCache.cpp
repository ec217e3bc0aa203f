/*
 * Stores, finds and removes artwork by key, first in a map of images and then in a folder of PNG
 * files. The public operations check their key on the caller's thread, put the work on the cache's
 * own serial queue and hand the result to the main queue. A list of the file keys, read from the
 * folder when first needed, spares the disk on a miss; each write or removal updates it, or
 * discards it when the outcome is uncertain. Map and list have separate locks because callers also
 * read them outside the queue. A new instance finishes its version check before anyone can use it.
 */
#include "ZEQImageCache.h"

#include "ZEQDeckLibraryCalls.h"

#include "NSError+ZEQAdditions.h"
#include "NSString+ZEQAdditions.h"
#include "NSURL+ZEQAdditions.h"
#include "ZEQAppEnvironment.h"
#include "ZEQBackupExclusion.h"
#include "ZEQDeckFolder.h"
#include "ZEQFileIO.h"
#include "ZEQLog.h"
#include "ZEQMemoryWarning.h"
#include "ZEQUserDefaults.h"

#include <filesystem>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* kImageCacheFolder = "ImageCache";
constexpr const char* kImageExtension = "png";
constexpr std::string_view kImageSuffix = ".png";

// A function-local static is built on first use, so the lock exists even when another static
// initializer asks for the cache early.
std::mutex& sharedCacheMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<ZEQImageCache>& sharedCacheSlot()
{
    static std::shared_ptr<ZEQImageCache> cache;
    return cache;
}

ZEQError cacheError()
{
    return NSError::errorWithZEQErrorCode(ZEQDeckErrorCodeImageCacheError);
}

// Empties the folder by removing it and making it again. Errors are ignored: a folder that cannot
// be made shows up later as failed writes, which the callers report.
void recreateFolder(const std::string& folder)
{
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    fs::create_directories(folder, ignored);
    (void)ZEQBackupExclusion::setExcludedFromBackup(folder, true);
}

// Short version "2.1" with build "34" gives "2.1.34", so a new build of the same short version
// also counts as a change.
std::string currentApplicationVersion()
{
    const auto& environment = ZEQAppEnvironment::shared();
    return environment.shortVersionString() + "." + environment.bundleVersion();
}

} // namespace

std::shared_ptr<ZEQImageCache> ZEQImageCache::sharedCache()
{
    // The lock is held through create(), so threads that race for the first use wait until the
    // version check is done and then share one instance. Nothing that create() calls may ask for
    // sharedCache(), since this mutex is not recursive.
    std::lock_guard lock(sharedCacheMutex());
    auto& slot = sharedCacheSlot();
    // The environment is held weakly, so one that has been destroyed locks to null and no longer
    // matches the installed one. Callers that still hold the replaced cache keep it alive and keep
    // using its old folder.
    if (!slot || slot->m_environment.lock() != ZEQAppEnvironment::sharedPointer())
        slot = create();
    return slot;
}

void ZEQImageCache::resetSharedCache()
{
    // Declared outside the locked block, so that if this was the last reference the cache is
    // destroyed after the mutex is released.
    std::shared_ptr<ZEQImageCache> previous;
    {
        std::lock_guard lock(sharedCacheMutex());
        previous.swap(sharedCacheSlot());
    }
}

ZEQImageCache::ZEQImageCache()
    : m_environment(ZEQAppEnvironment::sharedPointer())
    , m_baseURL(ZEQDeckFolder::appendingPathComponent(ZEQAppEnvironment::shared().applicationSupportPath(), kImageCacheFolder))
    // Deck artwork work waits on the cache from pool workers, so the cache runs on a thread of its
    // own and keeps answering however many of them are waiting.
    , m_cacheQueue(ZEQQueue::withOwnThread(ZEQAppEnvironment::shared().bundleIdentifier() + ".ImageCache"))
{
}

ZEQImageCache::~ZEQImageCache()
{
    if (m_memoryWarningObserver)
        m_memoryWarningObserver->remove();
}

std::shared_ptr<ZEQImageCache> ZEQImageCache::create()
{
    // A shared_ptr must own the cache before weak_from_this() yields a usable pointer. That is why
    // the observer is registered here and not in the constructor.
    std::shared_ptr<ZEQImageCache> cache(new ZEQImageCache());
    // Nothing is queued yet, so the folder can be made on this thread.
    if (!NSURL::quicklyCheckResourceIsReachableAndReturnError(cache->m_baseURL, nullptr))
        cache->invalidateCacheKeepFiles(false);
    (void)ZEQBackupExclusion::setExcludedFromBackup(cache->m_baseURL, true);
    // The version check of a new instance, on this thread too: nobody else can reach the cache
    // before it is handed out, so nothing can come before the wipe, and no thread waits for another.
    cache->wipeIfVersionChanged();
    cache->startObservingMemoryWarnings();
    return cache;
}

void ZEQImageCache::startObservingMemoryWarnings()
{
    // The notification handler must not own the cache, or its registration would keep the cache
    // alive and the destructor that removes it would not run.
    std::weak_ptr<ZEQImageCache> weakCache = weak_from_this();
    m_memoryWarningObserver = ZEQNotificationCenter::defaultCenter().addObserverForName(
        ZEQApplicationDidReceiveMemoryWarningNotification, nullptr, weakCache, [weakCache](const ZEQNotification&) {
            // The drop is queued behind the work already waiting, so images stored by that earlier
            // work go too. The files and their list stay, and later look-ups read from disk again.
            if (auto cache = weakCache.lock())
                cache->enqueue([](ZEQImageCache& self) { self.invalidateCacheKeepFiles(true); }, nullptr);
        });
}

void ZEQImageCache::invalidateCacheAfterUpdate()
{
    enqueue([](ZEQImageCache& self) { self.wipeIfVersionChanged(); }, nullptr);
}

void ZEQImageCache::wipeIfVersionChanged()
{
    std::string current = currentApplicationVersion();
    auto& defaults = ZEQUserDefaults::standardUserDefaults();
    std::string stored = defaults.stringForKey(kAutoInvalidationVersionKey);
    // Any difference wipes, a downgrade included: stored "2.1.34" against current "2.1.33" does
    // not compare as 0. With no stored version, as on a first start, the folder is wiped too.
    if (!stored.empty() && NSString::compareDeckVersion(stored, current) == 0)
        return;
    // The version is stored only after the wipe, so that a process that ends before the wipe
    // wipes at its next start.
    invalidateCacheKeepFiles(false);
    defaults.setObject(ZEQValue(current), kAutoInvalidationVersionKey);
    defaults.synchronize();
}

std::optional<ZEQError> ZEQImageCache::refusalOfName(const std::string& name, const char* what)
{
    // An empty name is refused without a log entry; the other refusals below are logged.
    if (name.empty())
        return cacheError();
    if (!ZEQDeckFolder::isPlainPathComponent(name)) {
        ZEQ_LOG_ERROR(std::string("Refused the image cache ") + what + " \"" + name + "\": it is not a plain file name.");
        return cacheError();
    }
    return std::nullopt;
}

void ZEQImageCache::enqueue(std::function<void(ZEQImageCache&)> work, std::function<void()> gone)
{
    std::weak_ptr<ZEQImageCache> weakCache = weak_from_this();
    // Counted before the work is handed over, so surelyLacksImageForKey() cannot overlook an
    // operation that waits or runs. The count drops after the work has returned, when its effects
    // on memory and disk are in place.
    ++m_queuedOperations;
    m_cacheQueue.async([weakCache, work = std::move(work), gone = std::move(gone)] {
        if (auto cache = weakCache.lock()) {
            work(*cache);
            --cache->m_queuedOperations;
        } else if (gone) {
            // No count to lower here: it was destroyed together with the cache.
            gone();
        }
    });
}

void ZEQImageCache::setImage(const ZEQImage& image, const std::string& key, bool memoryCached, ErrorCompletion completion)
{
    std::optional<ZEQError> refusal = refusalOfName(key, "key");
    if (!refusal && image.isNull())
        refusal = cacheError();
    if (refusal) {
        answerOnMainQueue(completion, refusal);
        return;
    }
    // An encoding failure is passed on with its own error, and neither the memory entry nor the
    // file of the key has been changed.
    auto png = image.pngData();
    if (!png) {
        answerOnMainQueue(completion, png.error());
        return;
    }
    // The work carries both forms: the image for the memory part and the encoded bytes for the
    // file.
    enqueue([image, data = std::move(png.value()), key, memoryCached,
             completion](ZEQImageCache& self) { answerOnMainQueue(completion, self.storeImageData(image, data, key, memoryCached)); },
            [completion] { answerOnMainQueue(completion, cacheError()); });
}

void ZEQImageCache::imageForKeyMemoryCachedCompletionHandler(const std::string& key, bool memoryCached, ImageCompletion completion)
{
    if (auto refusal = refusalOfName(key, "key")) {
        answerOnMainQueue(completion, ZEQImage(), refusal);
        return;
    }
    enqueue(
        [key, memoryCached, completion](ZEQImageCache& self) {
            // The look-up leaves this empty, so a miss reaches the caller as a null image without
            // an error.
            std::optional<ZEQError> error;
            ZEQImage image = self.imageForKeyMemoryCachedError(key, memoryCached, &error);
            answerOnMainQueue(completion, std::move(image), std::move(error));
        },
        [completion] { answerOnMainQueue(completion, ZEQImage(), cacheError()); });
}

void ZEQImageCache::removeImageForKeyCompletionHandler(const std::string& key, ErrorCompletion completion)
{
    if (auto refusal = refusalOfName(key, "key")) {
        answerOnMainQueue(completion, refusal);
        return;
    }
    enqueue([key, completion](ZEQImageCache& self) { answerOnMainQueue(completion, self.removeImageForKeyError(key)); },
            [completion] { answerOnMainQueue(completion, cacheError()); });
}

void ZEQImageCache::removeImagesForKeyPrefix(const std::string& prefix, ErrorCompletion completion)
{
    // An empty prefix is refused here as well. It would otherwise match every key and turn the
    // call into a wipe.
    if (auto refusal = refusalOfName(prefix, "key prefix")) {
        answerOnMainQueue(completion, refusal);
        return;
    }
    enqueue([prefix, completion](ZEQImageCache& self) { answerOnMainQueue(completion, self.removeImagesWithPrefix(prefix)); },
            [completion] { answerOnMainQueue(completion, cacheError()); });
}

void ZEQImageCache::invalidateCacheWithCompletionHandler(ErrorCompletion completion)
{
    // A wipe asked of a cache that is gone by then still answers without an error, unlike the
    // other operations.
    enqueue(
        [completion](ZEQImageCache& self) {
            self.invalidateCacheKeepFiles(false);
            answerOnMainQueue(completion, std::nullopt);
        },
        [completion] { answerOnMainQueue(completion, std::nullopt); });
}

ZEQImage ZEQImageCache::memoryCachedImageForKey(const std::string& key) const
{
    std::lock_guard lock(m_memoryMutex);
    auto found = m_imageDictionary.find(key);
    return found == m_imageDictionary.end() ? ZEQImage() : found->second;
}

// The count is read first because a waiting store could still add the key: with setImage() for
// "card-7" queued, the count is at least 1 and the answer is false. The first call to get as far
// as the file list may read the folder on the caller's thread.
bool ZEQImageCache::surelyLacksImageForKey(const std::string& key) const
{
    // A key the look-up would refuse is left to it: it logs the refusal.
    if (m_queuedOperations.load() != 0 || !ZEQDeckFolder::isPlainPathComponent(key))
        return false;
    if (!memoryCachedImageForKey(key).isNull())
        return false;
    return !diskIndexHasKey(key);
}

std::string ZEQImageCache::URLForKey(const std::string& key) const
{
    return ZEQDeckFolder::appendingPathComponent(m_baseURL, key + "." + kImageExtension);
}

std::string ZEQImageCache::keyForURL(const std::string& url)
{
    return ZEQDeckFolder::deletingPathExtension(ZEQDeckFolder::lastPathComponent(url));
}

// --- Work on the cache's queue ---

std::optional<ZEQError> ZEQImageCache::storeImageData(const ZEQImage& image, const ZEQData& pngData, const std::string& key,
                                                      bool memoryCached)
{
    // Memory is filled before the file is written, so the image can be found there even when the
    // write fails. removeImagesWithPrefix() allows for such entries without a file.
    if (memoryCached)
        setMemoryImage(key, image);
    std::string url = URLForKey(key);
    (void)deleteImageAtURL(url);
    // The old file has been deleted first, so after a failed write the key normally has no file
    // rather than an outdated picture. On failure the list is dropped, and the next question reads
    // what is really in the folder.
    auto error = saveImageData(pngData, url);
    if (error)
        forgetDiskIndex();
    else
        addToDiskIndex(key);
    return error;
}

ZEQImage ZEQImageCache::imageForKeyMemoryCachedError(const std::string& key, bool memoryCached, std::optional<ZEQError>*)
{
    ZEQImage image = memoryCachedImageForKey(key);
    if (!image.isNull())
        return image;
    // A key that is not listed ends the look-up without an attempt to open a file.
    if (!diskIndexHasKey(key))
        return ZEQImage();
    std::string url = URLForKey(key);
    image = loadImageAtURL(url);
    // A file that is there but does not decode keeps its entry in the list, so each later look-up
    // tries it again.
    if (image.isNull()) {
        // Removed behind the cache's back: the entry goes, and the look-up is a miss.
        if (!NSURL::quicklyCheckResourceIsReachableAndReturnError(url, nullptr))
            removeFromDiskIndex(key);
        return image;
    }
    if (memoryCached)
        setMemoryImage(key, image);
    return image;
}

std::optional<ZEQError> ZEQImageCache::removeImageForKeyError(const std::string& key)
{
    // The memory entry goes first and stays gone even when deleting the file fails.
    removeMemoryImage(key);
    std::string url = URLForKey(key);
    std::error_code error;
    // symlink_status() looks at the link itself, so a link whose target is missing still counts as
    // present and is removed.
    if (!fs::exists(fs::symlink_status(url, error))) {
        removeFromDiskIndex(key);
        return std::nullopt;
    }
    auto failure = deleteImageAtURL(url);
    if (failure)
        forgetDiskIndex();
    else
        removeFromDiskIndex(key);
    return failure;
}

std::optional<ZEQError> ZEQImageCache::removeImagesWithPrefix(const std::string& prefix)
{
    std::error_code listingError;
    fs::directory_iterator entries(m_baseURL, listingError);
    // Nothing has been removed at this point, neither from memory nor from disk.
    if (listingError) {
        forgetDiskIndex();
        return ZEQPOSIXError(listingError.value(), m_baseURL);
    }
    // The keys are gathered before any file is deleted, because the standard leaves open whether a
    // directory iterator notices files removed during the walk.
    std::vector<std::string> keys;
    for (const auto& entry : entries) {
        std::string name = entry.path().filename().string();
        if (name.empty() || name.front() == '.')
            continue;
        std::string key = keyForURL(name);
        // Compares the first characters only: prefix "deck1-" takes "deck1-7" but not "deck10-7".
        // A key shorter than the prefix does not match.
        if (key.compare(0, prefix.size(), prefix) == 0)
            keys.push_back(key);
    }
    // Memory entries whose file is missing (a failed write) would escape the walk over the files;
    // they belong to the prefix just as much.
    {
        std::lock_guard lock(m_memoryMutex);
        std::erase_if(m_imageDictionary, [&](const auto& entry) { return entry.first.compare(0, prefix.size(), prefix) == 0; });
    }
    for (const auto& key : keys) {
        // After a failure the files already deleted stay deleted, and the memory entries of the
        // whole prefix are gone.
        if (auto error = removeImageForKeyError(key))
            return error;
    }
    // Files of the prefix removed by someone else leave no file to walk over.
    {
        std::lock_guard lock(m_diskIndexMutex);
        if (m_diskIndex)
            std::erase_if(*m_diskIndex, [&](const std::string& key) { return key.compare(0, prefix.size(), prefix) == 0; });
    }
    return std::nullopt;
}

void ZEQImageCache::invalidateCacheKeepFiles(bool keepFiles)
{
    {
        // Declared before the lock guard and so destroyed after it: the images are released once
        // the mutex is free, and readers do not wait for that.
        std::map<std::string, ZEQImage> dropped;
        std::lock_guard lock(m_memoryMutex);
        dropped.swap(m_imageDictionary);
    }
    if (!keepFiles) {
        recreateFolder(m_baseURL);
        // The list is dropped after the folder is emptied. In the other order, another thread
        // could read the old files into a new list that outlives the wipe.
        forgetDiskIndex();
    }
}

std::optional<ZEQError> ZEQImageCache::saveImageData(const ZEQData& data, const std::string& url)
{
    return ZEQFileIO::writeFileAtomically(url, data).optionalError();
}

ZEQImage ZEQImageCache::loadImageAtURL(const std::string& url)
{
    // A file that does not decode is a miss, not an error.
    return ZEQImage::readFile(url).valueOr(ZEQImage());
}

std::optional<ZEQError> ZEQImageCache::deleteImageAtURL(const std::string& url)
{
    std::error_code error;
    // fs::remove() returns false without an error when there is no such file, so a missing file
    // counts as deleted.
    if (!fs::remove(url, error) && error)
        return ZEQPOSIXError(error.value(), url);
    return std::nullopt;
}

void ZEQImageCache::setMemoryImage(const std::string& key, const ZEQImage& image)
{
    // After the swap this holds the older image, which is released after the lock because it was
    // declared first. For a new key, operator[] makes a null entry to swap with.
    ZEQImage replaced = image;
    std::lock_guard lock(m_memoryMutex);
    std::swap(m_imageDictionary[key], replaced);
}

void ZEQImageCache::removeMemoryImage(const std::string& key)
{
    ZEQImage removed;
    std::lock_guard lock(m_memoryMutex);
    auto found = m_imageDictionary.find(key);
    if (found != m_imageDictionary.end()) {
        removed = std::move(found->second);
        m_imageDictionary.erase(found);
    }
}

bool ZEQImageCache::diskIndexHasKey(const std::string& key) const
{
    // The lock is kept while the folder is read, so a key added or removed meanwhile waits and is
    // then applied to the finished list.
    std::unique_lock lock(m_diskIndexMutex);
    if (!m_diskIndex) {
        std::error_code error;
        fs::directory_iterator entries(m_baseURL, error);
        if (error) {
            // Nothing to keep: the disk answers this question itself.
            lock.unlock();
            return NSURL::quicklyCheckResourceIsReachableAndReturnError(URLForKey(key), nullptr);
        }
        std::unordered_set<std::string> keys;
        for (const auto& entry : entries) {
            std::string name = entry.path().filename().string();
            // "card-7.png" has 10 characters, and dropping the last 4 leaves "card-7". A file
            // named just ".png" has no key and is passed over, as are files with another ending.
            if (name.size() > kImageSuffix.size() && name.ends_with(kImageSuffix))
                keys.insert(name.substr(0, name.size() - kImageSuffix.size()));
        }
        m_diskIndex = std::move(keys);
    }
    return m_diskIndex->contains(key);
}

void ZEQImageCache::addToDiskIndex(const std::string& key)
{
    std::lock_guard lock(m_diskIndexMutex);
    // Before the first question the folder itself is the list.
    if (m_diskIndex)
        m_diskIndex->insert(key);
}

void ZEQImageCache::removeFromDiskIndex(const std::string& key)
{
    std::lock_guard lock(m_diskIndexMutex);
    // Without a list there is nothing to correct: the next question reads the folder as it is by
    // then.
    if (m_diskIndex)
        m_diskIndex->erase(key);
}

void ZEQImageCache::forgetDiskIndex()
{
    std::lock_guard lock(m_diskIndexMutex);
    m_diskIndex.reset();
}
