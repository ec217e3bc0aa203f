#pragma once

#include "ZEQAppEnvironment.h"
#include "ZEQError.h"
#include "ZEQImage.h"
#include "ZEQNotificationCenter.h"
#include "ZEQQueue.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>

// The one cache of decoded deck artwork: a memory part (images by key) and a disk part (one PNG
// file per key in Application Support's "ImageCache", excluded from backup). The caller chooses
// the keys and which images are also held in memory. The disk part is wiped once per application
// version; the memory part is dropped when the system reports low memory.
//
// Every asynchronous operation does its work on the serial queue "<bundle identifier>.ImageCache"
// and calls its completion, when one is given, asynchronously on the main queue, exactly once.
// A missing key, prefix or image is refused without touching the cache: the completion receives
// ZEQDeckErrorCodeImageCacheError. A key becomes a file name, so a key that is not a plain file
// name ("a/b", "..") is refused the same way and logged.
class ZEQImageCache : public std::enable_shared_from_this<ZEQImageCache> {
public:
    using ImageCompletion = std::function<void(ZEQImage image, std::optional<ZEQError> error)>;
    using ErrorCompletion = std::function<void(std::optional<ZEQError> error)>;

    // The user default that holds the application version ("<short version>.<build>") at which
    // the disk part was last wiped.
    static constexpr const char* kAutoInvalidationVersionKey = "ZEQImageCacheAutoInvalidationVersionKey";

    // The one instance, created on first use; creating it runs the version check of
    // invalidateCacheAfterUpdate on the calling thread, before the instance is handed out. The
    // cache belongs to the application environment's container: when another environment has
    // been installed since, a new instance for that container takes over.
    static std::shared_ptr<ZEQImageCache> sharedCache();
    // Tests: forgets the instance, so that the next sharedCache() starts afresh the way a new
    // process would (empty memory part, the disk part as it was left).
    static void resetSharedCache();

    ~ZEQImageCache();
    ZEQImageCache(const ZEQImageCache&) = delete;
    ZEQImageCache& operator=(const ZEQImageCache&) = delete;

    // Stores the image on disk and, with memoryCached, in memory (replacing an older entry). The
    // PNG encoding runs on the caller's thread. The completion may be empty.
    void setImage(const ZEQImage& image, const std::string& key, bool memoryCached, ErrorCompletion completion = nullptr);
    // The memory entry (whatever the flag), else the decoded file; with memoryCached an image read
    // from the file is also kept in memory. A miss, an undecodable file included, answers no image
    // and no error.
    void imageForKeyMemoryCachedCompletionHandler(const std::string& key, bool memoryCached, ImageCompletion completion);
    // Removes the memory entry and the file of the key; a key without a file counts as removed.
    void removeImageForKeyCompletionHandler(const std::string& key, ErrorCompletion completion = nullptr);
    // Removes every entry whose key begins with the prefix (a plain, case-sensitive test), stopping
    // at the first removal that fails. Hidden files are never removed.
    void removeImagesForKeyPrefix(const std::string& prefix, ErrorCompletion completion = nullptr);
    // Wipes memory and disk; the completion always receives no error.
    void invalidateCacheWithCompletionHandler(ErrorCompletion completion = nullptr);
    // Wipes memory and disk when the application version differs from the one stored at the last
    // wipe, then stores the current version. Queued like every other operation, so it comes
    // before every operation asked for after this call.
    void invalidateCacheAfterUpdate();

    // The memory part alone, at once on the caller's thread; the null image for a miss. Safe from
    // any thread, the cache's own queue included: the memory part has a lock of its own.
    ZEQImage memoryCachedImageForKey(const std::string& key) const;
    // True when the cache can tell at once, on the caller's thread, that a look-up of the key
    // would find nothing: no operation is queued, the memory part has no entry and the disk part
    // no file. False says nothing; the look-up then tells. The disk part is answered from the
    // cache's list of its files, without touching the disk once that list is read.
    bool surelyLacksImageForKey(const std::string& key) const;

    const ZEQQueue& cacheQueue() const { return m_cacheQueue; }
    // Application Support "ImageCache", fixed when the cache is created.
    const std::string& imageCacheBaseURL() const { return m_baseURL; }
    // The key's file: the key with "png" appended as its extension.
    std::string URLForKey(const std::string& key) const;
    // The file's last path component without its extension.
    static std::string keyForURL(const std::string& url);

private:
    ZEQImageCache();
    static std::shared_ptr<ZEQImageCache> create();
    void startObservingMemoryWarnings();
    void wipeIfVersionChanged();

    // The refusal of a missing or unsafe key (logged when unsafe), or none.
    static std::optional<ZEQError> refusalOfName(const std::string& name, const char* what);
    // Queues the work on the cache's queue, holding the cache weakly; when the cache is gone
    // before the work runs, `gone` runs instead so that the caller still gets its one answer.
    void enqueue(std::function<void(ZEQImageCache&)> work, std::function<void()> gone);

    // The internal operations, each run on the cache's queue (or, at creation, before the queue
    // has work).
    std::optional<ZEQError> storeImageData(const ZEQImage& image, const ZEQData& pngData, const std::string& key, bool memoryCached);
    ZEQImage imageForKeyMemoryCachedError(const std::string& key, bool memoryCached, std::optional<ZEQError>* error);
    std::optional<ZEQError> removeImageForKeyError(const std::string& key);
    std::optional<ZEQError> removeImagesWithPrefix(const std::string& prefix);
    void invalidateCacheKeepFiles(bool keepFiles);
    static std::optional<ZEQError> saveImageData(const ZEQData& data, const std::string& url);
    static ZEQImage loadImageAtURL(const std::string& url);
    static std::optional<ZEQError> deleteImageAtURL(const std::string& url);
    void setMemoryImage(const std::string& key, const ZEQImage& image);
    void removeMemoryImage(const std::string& key);

    // The keys of the files in the disk part, read from the folder on the first question and kept
    // up to date by the cache's own writes and removals. Files added or removed by anyone else are
    // not seen: a key listed whose file does not read is dropped and treated as a miss, and a file
    // not listed is a miss that the next store writes again.
    bool diskIndexHasKey(const std::string& key) const;
    void addToDiskIndex(const std::string& key);
    void removeFromDiskIndex(const std::string& key);
    void forgetDiskIndex();

    std::weak_ptr<ZEQAppEnvironment> m_environment;
    std::string m_baseURL;
    ZEQQueue m_cacheQueue;
    mutable std::mutex m_memoryMutex;
    std::map<std::string, ZEQImage> m_imageDictionary;
    mutable std::mutex m_diskIndexMutex;
    // No list until the folder has been read; while the folder cannot be read, the disk answers.
    mutable std::optional<std::unordered_set<std::string>> m_diskIndex;
    // Operations queued and not yet finished.
    std::atomic<int> m_queuedOperations{0};
    ZEQObserverToken m_memoryWarningObserver;
};
