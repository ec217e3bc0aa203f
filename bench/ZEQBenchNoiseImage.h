#pragma once

// Card pictures for benchmarks. Noise does not compress, like the photos and artwork of a real
// deck: a 170 x 170 PNG of it takes about 87 KB.

#include "ZEQImage.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

inline void writeNoisePNG(std::mt19937& random, const std::string& path, int side = 170)
{
    ZEQImage image = ZEQImage::make(side, side, 1, 0xFF000000);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            image.setPixel(x, y, 0xFF000000 | (random() & 0xFFFFFF));
    auto png = image.pngData();
    if (!png) {
        std::fprintf(stderr, "Could not encode an image: %s\n", png.error().localizedDescription.c_str());
        std::exit(2);
    }
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.value().data()), static_cast<std::streamsize>(png.value().size()));
}
