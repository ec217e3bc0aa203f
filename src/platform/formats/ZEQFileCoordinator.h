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

// An object that presents a file or folder (a deck presents its folder). Registered presenters are
// held weakly. A coordinator made for a presenter does not send that presenter its own notices.
// presentedItemPath is asked on the writing thread after its claim has been released, so it must be
// safe to call from any thread.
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

// In-process coordination of file access: reader/writer claims on normalised absolute paths
// (lexically: "." and ".." resolved, no trailing "/"; symbolic links are not followed).
//
// Exclusion is hierarchical. Two claims exclude each other when one of them is a write and their
// paths are equal or one lies inside the other: a write on a folder excludes every claim inside it
// and every claim on the folders that contain it; reads share. Waiting claims are served in the
// order they were asked for wherever they exclude each other, so a stream of readers cannot starve
// a writer.
//
// Nesting on one thread: inside an accessor, a thread holding a write on a folder may take any
// claim on that folder or inside it, and a thread holding reads may take further reads; such
// nested claims never queue behind claims that are only waiting. A nested claim that could only be
// granted once the thread itself let go (a write under its own read, a claim on a folder that
// contains its own write) fails at once with an error instead of hanging, and so does a nested
// claim that would close a cycle of threads each waiting for another's claim.
//
// Two-item claims are taken together, all or nothing, so two threads claiming (A, B) and (B, A)
// never deadlock.
//
// Claims never time out silently: a claim waits until it can be granted, and while it waits a
// line is logged at every report interval naming the path.
//
// The accessor runs on the calling thread while the claim is held. The answer is an error only
// when the claim could not be made (the accessor then does not run).
//
// After a write, every registered presenter other than the coordinator's own whose item equals a
// written path gets presentedItemDidChange, and every one whose item contains it gets
// presentedSubitemDidChangeAtPath with the normalised path; the notices run on the presenter's
// operation queue, or on the main queue when it has none, after the claim has been released.
//
// No claim may be held while waiting for another queue: an accessor must never wait for work on
// another queue (ZEQQueue::sync, a group or semaphore wait, a completion), because that work may
// need a claim the accessor holds. The main thread, which never waits for other queues, may claim.
class ZEQFileCoordinator {
public:
    explicit ZEQFileCoordinator(std::shared_ptr<ZEQFilePresenter> presenter = nullptr);
    ~ZEQFileCoordinator();

    ZEQStatus coordinateReadingItemAtPath(const std::string& path, unsigned options,
                                          const std::function<void(const std::string&)>& accessor);
    ZEQStatus coordinateWritingItemAtPath(const std::string& path, unsigned options,
                                          const std::function<void(const std::string&)>& accessor);
    ZEQStatus coordinateReadingItemAtPath(const std::string& readingPath, unsigned readingOptions, const std::string& writingPath,
                                          unsigned writingOptions,
                                          const std::function<void(const std::string&, const std::string&)>& accessor);
    ZEQStatus coordinateWritingItemAtPath(const std::string& firstPath, unsigned firstOptions, const std::string& secondPath,
                                          unsigned secondOptions,
                                          const std::function<void(const std::string&, const std::string&)>& accessor);

    static void addFilePresenter(const std::shared_ptr<ZEQFilePresenter>& presenter);
    static void removeFilePresenter(const ZEQFilePresenter* presenter);

    // How often a waiting claim logs that it is still waiting (10 seconds unless changed).
    // Answers the previous interval.
    static double setWaitReportIntervalSeconds(double seconds);

private:
    std::shared_ptr<ZEQFilePresenter> m_presenter;
};
