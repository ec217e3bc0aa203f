#pragma once

// Every file below a folder with its bytes, for tests that show that an action changed no byte.

#include "ZEQTestSupport.h"

#include <filesystem>
#include <map>
#include <string>

namespace ZEQTest {

inline std::map<std::string, std::string> snapshotOfFolder(const std::string& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& item : std::filesystem::recursive_directory_iterator(folder)) {
        if (item.is_regular_file()) {
            auto bytes = readBytes(item.path().string());
            files[std::filesystem::relative(item.path(), folder).string()] = std::string(bytes.begin(), bytes.end());
        }
    }
    return files;
}

} // namespace ZEQTest
