#pragma once

#include "ZEQError.h"
#include "ZEQFileCoordinator.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

// One coordinated access in one call. Each operation makes a coordinator for the presenter (or
// none), runs the accessor on the calling thread while the claim is held and answers true when no
// error resulted. The error out, when given, receives the error; it is left untouched on success.
// The options are those of ZEQFileCoordinatorReadingOptions and ZEQFileCoordinatorWritingOptions.
//
// No claim may be held while waiting for another queue: the accessor must not wait for work that
// itself needs a claim.
namespace NSFileCoordinator {

using Accessor = std::function<void(const std::string&)>;
using TwoItemAccessor = std::function<void(const std::string&, const std::string&)>;

bool coordinateReadingItemAtURL(const std::string& path, unsigned options, std::optional<ZEQError>* error, const Accessor& accessor);
bool coordinateReadingItemAtURL(const std::string& path, unsigned options, std::shared_ptr<ZEQFilePresenter> presenter,
                                std::optional<ZEQError>* error, const Accessor& accessor);
bool coordinateReadingItemAtURL(const std::string& readPath, unsigned readOptions, const std::string& writePath, unsigned writeOptions,
                                std::optional<ZEQError>* error, const TwoItemAccessor& accessor);
bool coordinateReadingItemAtURL(const std::string& readPath, unsigned readOptions, const std::string& writePath, unsigned writeOptions,
                                std::shared_ptr<ZEQFilePresenter> presenter, std::optional<ZEQError>* error,
                                const TwoItemAccessor& accessor);

bool coordinateWritingItemAtURL(const std::string& path, unsigned options, std::optional<ZEQError>* error, const Accessor& accessor);
bool coordinateWritingItemAtURL(const std::string& path, unsigned options, std::shared_ptr<ZEQFilePresenter> presenter,
                                std::optional<ZEQError>* error, const Accessor& accessor);
bool coordinateWritingItemAtURL(const std::string& firstPath, unsigned firstOptions, const std::string& secondPath, unsigned secondOptions,
                                std::optional<ZEQError>* error, const TwoItemAccessor& accessor);
bool coordinateWritingItemAtURL(const std::string& firstPath, unsigned firstOptions, const std::string& secondPath, unsigned secondOptions,
                                std::shared_ptr<ZEQFilePresenter> presenter, std::optional<ZEQError>* error,
                                const TwoItemAccessor& accessor);

} // namespace NSFileCoordinator
