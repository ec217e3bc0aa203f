#pragma once

#include "ZEQError.h"
#include "ZEQValue.h"

#include <cstddef>
#include <string>

// Whole-file reads and atomic writes with errors in the platform's file codes.
namespace ZEQFileIO {

ZEQResult<ZEQData> readFile(const std::string& path);
// Writes into a hidden temporary file in the target's folder, flushes it and renames it over the
// target, so that readers see the old or the new file and never a part of one.
ZEQStatus writeFileAtomically(const std::string& path, const ZEQData& data);
ZEQStatus writeFileAtomically(const std::string& path, const std::string& text);

// What a process that was killed leaves of its temporary work in a folder: items named by a fixed
// prefix, at least one more character and a fixed suffix (which may be empty), of one kind.
struct LeftoverPattern {
    enum class Kind { File, Folder };
    std::string prefix;
    std::string suffix;
    Kind kind = Kind::File;
    // Names an item in the log ("unfinished download").
    std::string description;

    bool matchesName(const std::string& name) const;
};

// Removes the items directly inside `folder` that match the pattern, a folder with all it holds.
// A link is neither a file nor a folder here, so a link bearing such a name stays and what it
// points to is never touched. Each removal, and each failure, is logged under `logTag`; a folder
// that does not exist is no failure. Answers how many items were removed.
std::size_t removeLeftovers(const std::string& folder, const LeftoverPattern& pattern, const std::string& logTag);

} // namespace ZEQFileIO
