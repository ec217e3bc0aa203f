#pragma once

// What the renderer did, in counts that no processor changes: how many device pixels it resampled
// (pictures drawn scaled, turned or at a fractional position, and pictures scaled into a cache),
// how many layers it painted, and how many layer pictures it made anew. Process-wide: drawing on
// any thread counts. Tests and benchmarks read them around the frames they draw.

#include <cstdint>

namespace ui {

struct RenderCounts {
    // Device pixels written by resampling: each picture drawn other than pixel for pixel at a
    // whole-pixel position, and each picture scaled to another size.
    std::uint64_t resampledPixels = 0;
    // Layers painted onto a target (the screen, an image, a turned subtree's picture).
    std::uint64_t layersPainted = 0;
    // Pictures the renderer made anew for a layer: drawn contents, contents scaled to the size they
    // are shown at, stretched images, shadows, turned subtrees' pictures.
    std::uint64_t picturesRendered = 0;
};

// The counts since the last reset.
RenderCounts renderCounts();
void resetRenderCounts();

} // namespace ui
