// Feeds arbitrary bytes to the property-list reader (XML and binary).

#include "ZEQPropertyList.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    auto value = ZEQPropertyList::readData(ZEQData(bytes, bytes + size), "fuzz.plist");
    if (value.ok())
        (void)value.value().description();
    return 0;
}
