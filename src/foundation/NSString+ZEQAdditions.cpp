/*
 * Orders version strings by walking both at once. Where both stand at a digit, the whole digit
 * runs are compared as numbers; otherwise single characters are compared. The first difference
 * decides, and if there is none, the string with text left over orders last.
 */
#include "NSString+ZEQAdditions.h"

#include <cstddef>

namespace NSString {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Compares two runs of digits by value without converting them, so that no length overflows:
// leading zeros are skipped, then the longer run is the larger number, else the first differing
// digit decides.
int compareDigitRuns(const std::string& a, std::size_t aBegin, std::size_t aEnd, const std::string& b, std::size_t bBegin, std::size_t bEnd)
{
    // "007" shrinks to "7", and a run of zeros shrinks to nothing, so "0" and "000" are equal.
    while (aBegin < aEnd && a[aBegin] == '0')
        ++aBegin;
    while (bBegin < bEnd && b[bBegin] == '0')
        ++bBegin;
    std::size_t aLength = aEnd - aBegin;
    std::size_t bLength = bEnd - bBegin;
    if (aLength != bLength)
        return aLength < bLength ? -1 : 1;
    for (std::size_t i = 0; i < aLength; ++i)
        if (a[aBegin + i] != b[bBegin + i])
            return a[aBegin + i] < b[bBegin + i] ? -1 : 1;
    return 0;
}

} // namespace

int compareDeckVersion(const std::string& receiver, const std::string& other)
{
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < receiver.size() && j < other.size()) {
        // For "1.10" and "1.9" the "1" and "." match, then the runs "10" and "9" differ in length,
        // which gives 1.
        if (isDigit(receiver[i]) && isDigit(other[j])) {
            std::size_t iEnd = i;
            while (iEnd < receiver.size() && isDigit(receiver[iEnd]))
                ++iEnd;
            std::size_t jEnd = j;
            while (jEnd < other.size() && isDigit(other[jEnd]))
                ++jEnd;
            if (int order = compareDigitRuns(receiver, i, iEnd, other, j, jEnd))
                return order;
            i = iEnd;
            j = jEnd;
            continue;
        }
        // Unsigned values put bytes above 127 after ASCII, whether or not plain char is signed.
        auto a = static_cast<unsigned char>(receiver[i]);
        auto b = static_cast<unsigned char>(other[j]);
        if (a != b)
            return a < b ? -1 : 1;
        ++i;
        ++j;
    }
    // "1.0" orders after "1" because ".0" is left over, while "1.0" and "1.00" are equal.
    bool receiverLeft = i < receiver.size();
    bool otherLeft = j < other.size();
    if (receiverLeft == otherLeft)
        return 0;
    return receiverLeft ? 1 : -1;
}

bool isVersionNewerThan(const std::string& receiver, const std::string& other)
{
    return compareDeckVersion(receiver, other) > 0;
}

} // namespace NSString
