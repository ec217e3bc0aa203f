/*
 * Wires the chain from its far end back to the input, so both filters are set up and connected
 * before the first frame can enter. The destructor detaches the chain from the input, which is
 * shared and may live on.
 */
#include "ZEQGameFilterPipeline.h"

ZEQGameFilterPipeline::ZEQGameFilterPipeline(std::shared_ptr<ZEQVideoOutput> input, std::shared_ptr<ZEQVideoTarget> output)
    : m_input(std::move(input))
    , m_output(std::move(output))
    , m_contrastFilter(std::make_shared<ZEQContrastFilter>())
    , m_blurFilter(std::make_shared<ZEQGaussianBlurFilter>())
{
    m_contrastFilter->setContrast(kContrast);
    m_blurFilter->forceProcessingAtSizeRespectingAspectRatio(kBlurProcessingSize);
    m_blurFilter->setBlurRadiusInPixels(kBlurRadiusInPixels);
    m_blurFilter->addTarget(m_output);
    m_contrastFilter->addTarget(m_blurFilter);
    if (m_input)
        m_input->addTarget(m_contrastFilter);
}

ZEQGameFilterPipeline::~ZEQGameFilterPipeline()
{
    if (m_input)
        m_input->removeTarget(m_contrastFilter);
}
