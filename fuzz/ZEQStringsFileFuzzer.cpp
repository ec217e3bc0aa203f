// Feeds arbitrary bytes to the string-table reader (text form in any encoding, property lists).

#include "ZEQStringsFile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    auto table = ZEQStringsFile::readDictionaryData(std::string(reinterpret_cast<const char*>(bytes), size), "fuzz.strings");
    (void)table.ok();
    return 0;
}
