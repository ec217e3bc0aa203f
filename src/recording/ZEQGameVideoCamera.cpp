/*
 * Turns a machine identifier into a quality, and the quality into the capture preset and frame
 * rate of the base camera. The public constructor reads the identifier from the application
 * environment and delegates to the private one. The model thresholds rest on a comparison that
 * reads digit runs as numbers.
 */
#include "ZEQGameVideoCamera.h"

#include "ZEQAppEnvironment.h"

#include <cctype>

namespace {

// Compares two strings with runs of digits compared by their value ("iPhone10,1" after "iPhone5,1").
int compareNumerically(const std::string& left, const std::string& right)
{
    std::size_t i = 0;
    std::size_t j = 0;
    auto isDigit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    while (i < left.size() && j < right.size()) {
        if (isDigit(left[i]) && isDigit(right[j])) {
            std::size_t leftEnd = i;
            std::size_t rightEnd = j;
            while (leftEnd < left.size() && isDigit(left[leftEnd]))
                ++leftEnd;
            while (rightEnd < right.size() && isDigit(right[rightEnd]))
                ++rightEnd;
            // Leading zeros do not change a number's value.
            while (i + 1 < leftEnd && left[i] == '0')
                ++i;
            while (j + 1 < rightEnd && right[j] == '0')
                ++j;
            std::size_t leftLength = leftEnd - i;
            std::size_t rightLength = rightEnd - j;
            // With leading zeros gone the longer run is the larger number, so nothing is converted
            // and long runs cannot overflow: "iPhone10,1" against "iPhone5,1" has lengths 2 and 1
            // and gives 1.
            if (leftLength != rightLength)
                return leftLength < rightLength ? -1 : 1;
            int order = left.compare(i, leftLength, right, j, rightLength);
            if (order != 0)
                return order < 0 ? -1 : 1;
            i = leftEnd;
            j = rightEnd;
            continue;
        }
        if (left[i] != right[j])
            return left[i] < right[j] ? -1 : 1;
        ++i;
        ++j;
    }
    // One string ran out with all before it equal: the one with text left ranks later, and two
    // exhausted strings are equal.
    if (i < left.size())
        return 1;
    return j < right.size() ? -1 : 0;
}

bool beginsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

ZEQGameVideoCamera::ZEQGameVideoCamera()
    : ZEQGameVideoCamera(qualityForMachineIdentifier(ZEQAppEnvironment::shared().deviceProfile().machineIdentifier))
{
}

ZEQGameVideoCamera::ZEQGameVideoCamera(Quality quality)
    : ZEQVideoCamera(presetForQuality(quality), ZEQCameraPosition::Front)
    , m_quality(quality)
{
    setOutputImageOrientation(ZEQInterfaceOrientation::LandscapeRight);
    setFrameRate(framesPerSecondForQuality(quality));
}

ZEQGameVideoCamera::Quality ZEQGameVideoCamera::qualityForMachineIdentifier(const std::string& identifier)
{
    // The prefix test has to come first, as the comparison alone would also rank "iPod7,1" after
    // "iPhone5,1" ('o' after 'h'). The threshold itself compares as 0 and is included.
    if (beginsWith(identifier, "iPhone") && compareNumerically(identifier, "iPhone5,1") >= 0)
        return Quality::High;
    if (beginsWith(identifier, "iPad") && compareNumerically(identifier, "iPad3,4") >= 0)
        return Quality::High;
    return Quality::Medium;
}

ZEQCaptureSessionPreset ZEQGameVideoCamera::presetForQuality(Quality quality)
{
    return quality == Quality::High ? ZEQCaptureSessionPreset::High : ZEQCaptureSessionPreset::Medium;
}

int ZEQGameVideoCamera::framesPerSecondForQuality(Quality quality)
{
    return quality == Quality::High ? 30 : 15;
}

ZEQPixelSize ZEQGameVideoCamera::videoSize() const
{
    return activeFormatDimensions().value_or(ZEQPixelSize{});
}
