#pragma once

// Hooks between the parts of the view layer; not for use outside src/ui.

#include <string>

namespace ui {
class Animation;
class Layer;
class Responder;
class View;
struct LayerState;
}

namespace ui::detail {

// A view-backed layer is about to change an animatable key path; inside a view animation block
// the change is remembered (with the value shown now) so that the block can animate it.
void layerWillChange(Layer& layer, const std::string& keyPath);
// Something that is drawn changed: the screen redraws on its next turn.
void layerNeedsRedraw(const Layer& layer);
// The layer got an animation: the driver starts ticking it.
void layerGotAnimation(Layer& layer);

// An animation is being added to a layer: an open transaction waits for it.
void trackAnimationInTransaction(Animation& animation);

// The first responder, if any; a responder that goes away forgets it.
Responder* firstResponder();
void forgetResponder(const Responder* responder);

// Asks for a layout pass over every window on a later turn of the main queue.
void scheduleLayout();

// Views and layers belong to the main thread (frames from capture threads reach them through a
// latest-frame slot): debug builds stop the process at a call from another thread, naming it.
void assertMainThread(const char* function);

} // namespace ui::detail

#ifndef NDEBUG
#define ZEQ_UI_ASSERT_MAIN_THREAD() ::ui::detail::assertMainThread(__func__)
#else
#define ZEQ_UI_ASSERT_MAIN_THREAD() ((void)0)
#endif
