#pragma once

#include "ZEQVideoPipeline.h"

#include <memory>

// A rectangle in pixels of a frame, measured from its top-left corner (rows run downwards).
struct ZEQPixelRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

// A filter with two inputs: frames of the first (a camera) are drawn with the last frame of the
// second (a still image) and passed on. By default it waits until both inputs have a new frame
// before drawing; subclasses replace the render step to place the second input themselves.
class ZEQTwoInputFilter : public ZEQVideoTarget, public ZEQVideoOutput {
public:
    ZEQTwoInputFilter();
    ~ZEQTwoInputFilter() override;

    void receiveVideoFrame(const ZEQVideoFrame& frame, int inputIndex) override;
    void inputRemoved(int inputIndex) override;

    // Draws every frame of the first input with whatever the second input last gave, without
    // waiting for a new frame of the second.
    void disableSecondFrameCheck();
    // While set, frames are taken in but nothing is drawn or passed on.
    void setPreventRendering(bool prevent);

    // The drawing of one output frame, handed to the render step.
    class RenderPass {
    public:
        ZEQPixelSize outputSize() const;
        // The second input's size; empty when it has none.
        ZEQPixelSize secondInputSize() const;
        bool isRenderingPrevented() const { return m_prevented; }
        // The first input's frame over the whole output.
        void drawFirstInput();
        // The second input's frame over the rectangle (scaled to it), blended with its alpha.
        void drawSecondInput(const ZEQPixelRect& rect);

    private:
        friend class ZEQTwoInputFilter;
        struct State;
        explicit RenderPass(State& state, bool prevented)
            : m_state(state)
            , m_prevented(prevented)
        {
        }
        State& m_state;
        bool m_prevented;
    };

protected:
    // The render step: draws the first input, then the second over the whole output.
    virtual void renderToFrame(RenderPass& pass);

private:
    void render(const ZEQVideoFrame& first);

    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// A still image as a source of the pipeline: it hands its frame (with the image's alpha) to each
// target when the target is added, and again on `processImage`.
class ZEQStillImageSource : public ZEQVideoOutput {
public:
    explicit ZEQStillImageSource(const ZEQImage& image);

    ZEQPixelSize imageSize() const { return m_frame.size(); }
    void addTarget(const std::shared_ptr<ZEQVideoTarget>& target, int inputIndex = 0) override;
    void processImage();

private:
    ZEQVideoFrame m_frame;
};
