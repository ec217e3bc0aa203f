#pragma once

#include "ZEQVideoFilters.h"

#include <memory>

// The preview chain: the camera's frames, with strong contrast and blurred at a small size, for
// the game screen's background (which fills its view with them, mirrored).
class ZEQGameFilterPipeline {
public:
    static constexpr double kContrast = 3.0;
    static constexpr double kBlurRadiusInPixels = 7.0;
    static constexpr ZEQPixelSize kBlurProcessingSize{256, 192};

    // Connects input -> contrast -> blur -> output.
    ZEQGameFilterPipeline(std::shared_ptr<ZEQVideoOutput> input, std::shared_ptr<ZEQVideoTarget> output);
    ~ZEQGameFilterPipeline();
    ZEQGameFilterPipeline(const ZEQGameFilterPipeline&) = delete;
    ZEQGameFilterPipeline& operator=(const ZEQGameFilterPipeline&) = delete;

    const std::shared_ptr<ZEQVideoOutput>& input() const { return m_input; }
    const std::shared_ptr<ZEQVideoTarget>& output() const { return m_output; }
    const std::shared_ptr<ZEQContrastFilter>& contrastFilter() const { return m_contrastFilter; }
    const std::shared_ptr<ZEQGaussianBlurFilter>& blurFilter() const { return m_blurFilter; }

private:
    std::shared_ptr<ZEQVideoOutput> m_input;
    std::shared_ptr<ZEQVideoTarget> m_output;
    std::shared_ptr<ZEQContrastFilter> m_contrastFilter;
    std::shared_ptr<ZEQGaussianBlurFilter> m_blurFilter;
};
