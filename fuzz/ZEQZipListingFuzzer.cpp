// Feeds arbitrary bytes to the ZIP reader: opening with its consistency checks, the listing of
// the central directory and the safety test of every entry.

#include "ZEQZipArchive.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    auto archive = ZEQZipArchive::openData(ZEQData(bytes, bytes + size), "fuzz.zip");
    if (!archive.ok())
        return 0;
    for (const auto& entry : archive.value()->entries())
        (void)archive.value()->refusalForEntry(entry);
    return 0;
}
