#pragma once

#include <cstdint>
#include <memory>

// A bitmap image: pixels plus a scale (pixels per point). Copies share their pixels until one of
// them is changed. Pixels are 32-bit ARGB, premultiplied internally; `pixel` answers and
// `setPixel` takes straight (non-premultiplied) ARGB.
class ZEQImage {
public:
    ZEQImage();  // the null image
    static ZEQImage make(int pixelWidth, int pixelHeight, double scale = 1.0, std::uint32_t fillARGB = 0x00000000);

    bool isNull() const;
    int pixelWidth() const;
    int pixelHeight() const;
    double scale() const;
    void setScale(double scale);
    // Size in points: pixels divided by the scale.
    double width() const;
    double height() const;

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
