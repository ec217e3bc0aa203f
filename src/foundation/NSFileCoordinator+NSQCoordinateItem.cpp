/*
 * Wraps the file coordinator's status-returning operations in calls that answer a bool and fill an
 * optional error. The forms without a presenter pass a null one to the matching form with a
 * presenter. That form creates a coordinator for just this call, runs the operation and turns its
 * status into the answer. The overloads of each name differ in their number of arguments, four to
 * seven, and this decides which one a forwarding call reaches.
 */
#include "NSFileCoordinator+NSQCoordinateItem.h"

namespace NSFileCoordinator {

namespace {

// Turns a status into the two-part answer used by every operation here. A caller that passes a
// null error pointer still learns of the failure from the bool.
bool answer(const ZEQStatus& status, std::optional<ZEQError>* error)
{
    if (status.ok())
        return true;
    // The error is copied out here, while the status still exists; the callers pass a temporary
    // that ends with their return statement.
    if (error)
        *error = status.error();
    return false;
}

} // namespace

// Four arguments become five, so the call below goes to the presenter form and not back to this
// one.
bool coordinateReadingItemAtURL(const std::string& path, unsigned options, std::optional<ZEQError>* error, const Accessor& accessor)
{
    return coordinateReadingItemAtURL(path, options, nullptr, error, accessor);
}

bool coordinateReadingItemAtURL(const std::string& path, unsigned options, std::shared_ptr<ZEQFilePresenter> presenter,
                                std::optional<ZEQError>* error, const Accessor& accessor)
{
    // The coordinator is a local object, so it lasts until the operation has returned and its
    // status has been converted.
    ZEQFileCoordinator coordinator(std::move(presenter));
    return answer(coordinator.coordinateReadingItemAtPath(path, options, accessor), error);
}

// The first path is claimed for reading and the second for writing. Both option sets are plain
// unsigned values, so the compiler does not notice when they are swapped.
bool coordinateReadingItemAtURL(const std::string& readPath, unsigned readOptions, const std::string& writePath, unsigned writeOptions,
                                std::optional<ZEQError>* error, const TwoItemAccessor& accessor)
{
    return coordinateReadingItemAtURL(readPath, readOptions, writePath, writeOptions, nullptr, error, accessor);
}

bool coordinateReadingItemAtURL(const std::string& readPath, unsigned readOptions, const std::string& writePath, unsigned writeOptions,
                                std::shared_ptr<ZEQFilePresenter> presenter, std::optional<ZEQError>* error,
                                const TwoItemAccessor& accessor)
{
    ZEQFileCoordinator coordinator(std::move(presenter));
    return answer(coordinator.coordinateReadingItemAtPath(readPath, readOptions, writePath, writeOptions, accessor), error);
}

bool coordinateWritingItemAtURL(const std::string& path, unsigned options, std::optional<ZEQError>* error, const Accessor& accessor)
{
    return coordinateWritingItemAtURL(path, options, nullptr, error, accessor);
}

// The writing counterpart of the single-item read: the presenter is handed over to the
// coordinator, and the result goes through the same conversion.
bool coordinateWritingItemAtURL(const std::string& path, unsigned options, std::shared_ptr<ZEQFilePresenter> presenter,
                                std::optional<ZEQError>* error, const Accessor& accessor)
{
    ZEQFileCoordinator coordinator(std::move(presenter));
    return answer(coordinator.coordinateWritingItemAtPath(path, options, accessor), error);
}

bool coordinateWritingItemAtURL(const std::string& firstPath, unsigned firstOptions, const std::string& secondPath, unsigned secondOptions,
                                std::optional<ZEQError>* error, const TwoItemAccessor& accessor)
{
    return coordinateWritingItemAtURL(firstPath, firstOptions, secondPath, secondOptions, nullptr, error, accessor);
}

// Both paths are claimed for writing in one operation, and the accessor receives both. Making two
// single-item calls instead would not hold the two claims together.
bool coordinateWritingItemAtURL(const std::string& firstPath, unsigned firstOptions, const std::string& secondPath, unsigned secondOptions,
                                std::shared_ptr<ZEQFilePresenter> presenter, std::optional<ZEQError>* error,
                                const TwoItemAccessor& accessor)
{
    ZEQFileCoordinator coordinator(std::move(presenter));
    return answer(coordinator.coordinateWritingItemAtPath(firstPath, firstOptions, secondPath, secondOptions, accessor), error);
}

} // namespace NSFileCoordinator
