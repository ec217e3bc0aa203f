#pragma once

#include "ZEQError.h"

#include <functional>
#include <memory>
#include <string>

class ZEQOperationQueue;

enum ZEQFileCoordinatorReadingOptions : unsigned {
    ZEQFileCoordinatorReadingDefault = 0,
    ZEQFileCoordinatorReadingWithoutChanges = 1 << 0,
};

enum ZEQFileCoordinatorWritingOptions : unsigned {
    ZEQFileCoordinatorWritingDefault = 0,
    ZEQFileCoordinatorWritingForDeleting = 1 << 0,
    ZEQFileCoordinatorWritingForMoving = 1 << 1,
    ZEQFileCoordinatorWritingForMerging = 1 << 2,
    ZEQFileCoordinatorWritingForReplacing = 1 << 3,
};

// An object that presents a file or folder (a deck presents its folder). A coordinator made for
// a presenter does not send that presenter its own notices.
class ZEQFilePresenter {
public:
    virtual ~ZEQFilePresenter() = default;
    virtual std::string presentedItemPath() const = 0;
    virtual ZEQOperationQueue* presentedItemOperationQueue() { return nullptr; }

    virtual void presentedItemDidChange() {}
    virtual void presentedSubitemDidAppearAtPath(const std::string&) {}
    virtual void presentedSubitemAtPathDidMoveToPath(const std::string&, const std::string&) {}
    virtual void presentedSubitemDidChangeAtPath(const std::string&) {}
};

// In-process coordination of file access: reader/writer claims by path, hierarchical (a claim on
// a folder covers everything inside it), re-entrant on one thread, with two-item claims taken
// together so that they cannot deadlock against each other. The accessor runs on the calling
// thread while the claim is held. The answer is an error only when the claim could not be made
// (the accessor then does not run).
class ZEQFileCoordinator {
public:
    explicit ZEQFileCoordinator(std::shared_ptr<ZEQFilePresenter> presenter = nullptr);
    ~ZEQFileCoordinator();

    ZEQStatus coordinateReadingItemAtPath(const std::string& path, unsigned options,
                                          const std::function<void(const std::string&)>& accessor);
    ZEQStatus coordinateWritingItemAtPath(const std::string& path, unsigned options,
                                          const std::function<void(const std::string&)>& accessor);
    ZEQStatus coordinateReadingItemAtPath(const std::string& readingPath, unsigned readingOptions,
                                          const std::string& writingPath, unsigned writingOptions,
                                          const std::function<void(const std::string&, const std::string&)>& accessor);
    ZEQStatus coordinateWritingItemAtPath(const std::string& firstPath, unsigned firstOptions,
                                          const std::string& secondPath, unsigned secondOptions,
                                          const std::function<void(const std::string&, const std::string&)>& accessor);

    static void addFilePresenter(const std::shared_ptr<ZEQFilePresenter>& presenter);
    static void removeFilePresenter(const ZEQFilePresenter* presenter);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
