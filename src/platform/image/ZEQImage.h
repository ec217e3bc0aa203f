#pragma once

#include "ZEQError.h"
#include "ZEQGeometry.h"
#include "ZEQValue.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

inline constexpr const char* ZEQImageErrorDomain = "ZEQImageErrorDomain";

enum ZEQImageErrorCode : int {
    ZEQImageErrorCodeUnknownFormat = 1, // neither PNG nor JPEG
    ZEQImageErrorCodeTooLarge = 2,      // more pixels than the decoder accepts
    ZEQImageErrorCodeDamaged = 3,       // the data does not decode
    ZEQImageErrorCodeEncodeFailed = 4,
};

// A bitmap image: pixels plus a scale (pixels per point). Copies share their pixels until one of
// them is changed. Pixels are 32-bit ARGB, premultiplied internally; `pixel` answers and
// `setPixel` takes straight (non-premultiplied) ARGB.
class ZEQImage {
public:
    ZEQImage(); // the null image
    static ZEQImage make(int pixelWidth, int pixelHeight, double scale = 1.0, std::uint32_t fillARGB = 0x00000000);

    // Decoding refuses images with more pixels than this (a 8000 x 6250 photo), before it
    // allocates them: a small file can declare a huge image.
    static constexpr std::uint64_t kDefaultMaximumPixels = 50'000'000;

    // PNG or JPEG, told apart by their content (not by a file name); other formats are refused.
    // A JPEG's orientation tag is applied to the pixels.
    static ZEQResult<ZEQImage> decode(const ZEQData& data, double scale = 1.0, std::uint64_t maximumPixels = kDefaultMaximumPixels);
    static ZEQResult<ZEQImage> readFile(const std::string& path, double scale = 1.0, std::uint64_t maximumPixels = kDefaultMaximumPixels);
    ZEQResult<ZEQData> pngData() const;
    // quality from 0 (smallest) to 1 (best).
    ZEQResult<ZEQData> jpegData(double quality) const;

    bool isNull() const;
    int pixelWidth() const;
    int pixelHeight() const;
    double scale() const;
    void setScale(double scale);
    // Size in points: pixels divided by the scale.
    double width() const;
    double height() const;
    ZEQSize size() const { return {width(), height()}; }

    // Whether the bitmap carries an alpha channel: false for JPEG, for PNG without alpha and for
    // the images of opaque canvases.
    bool hasAlphaChannel() const;

    // A stretchable image: drawn into a rectangle of another size, its corners (the cap insets, in
    // the image's points) keep their size, its edges stretch along themselves and its middle
    // stretches both ways. The copy shares the receiver's pixels.
    ZEQImage resizableImageWithCapInsets(ZEQEdgeInsets capInsets) const;
    // The cap insets of a stretchable image; none for a plain one.
    std::optional<ZEQEdgeInsets> capInsets() const;

    std::uint32_t pixel(int x, int y) const;
    void setPixel(int x, int y, std::uint32_t argb);

    // Same size, scale and pixels.
    bool operator==(const ZEQImage& other) const;

    struct Impl;
    // For src/platform and src/ui only (see ZEQImageQt.h).
    const std::shared_ptr<Impl>& impl() const { return m_impl; }
    explicit ZEQImage(std::shared_ptr<Impl> impl);

private:
    std::shared_ptr<Impl> m_impl;
};
