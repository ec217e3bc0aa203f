#include "private/UIRenderPreparation.h"

#include "ZEQQueue.h"
#include "private/UIQt.h"
#include "private/UIRenderState.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <utility>

namespace ui::detail {

namespace {

// A few pictures' worth: the pictures of one flip (the card or cover, the screen behind it, the
// buffer they are turned in) and a spare.
constexpr std::size_t kReadyPixelsKept = 4;

// Per thread, as the pictures that use them are; the main thread's are filled from the
// background queue.
thread_local std::deque<QImage> t_readyPixels;
// The sizes asked of the background queue and not yet arrived (main thread).
std::vector<QSize> g_pixelsOnTheirWay;

} // namespace

QImage takeReadyPixels(const QSize& size)
{
    auto found = std::find_if(t_readyPixels.begin(), t_readyPixels.end(), [&](const QImage& image) { return image.size() == size; });
    if (found == t_readyPixels.end())
        return {};
    QImage pixels = std::move(*found);
    t_readyPixels.erase(found);
    return pixels;
}

bool hasReadyPixels(const QSize& size)
{
    return std::any_of(t_readyPixels.begin(), t_readyPixels.end(), [&](const QImage& image) { return image.size() == size; })
           || std::find(g_pixelsOnTheirWay.begin(), g_pixelsOnTheirWay.end(), size) != g_pixelsOnTheirWay.end();
}

void keepReadyPixels(QImage&& pixels)
{
    if (pixels.isNull() || !pixels.isDetached())
        return;
    t_readyPixels.push_front(std::move(pixels));
    if (t_readyPixels.size() > kReadyPixelsKept) {
        releasePixels(std::move(t_readyPixels.back()));
        t_readyPixels.pop_back();
    }
}

namespace {

// Lets go of an image of the given number of pixels: a small one at once (a job costs more than
// freeing it), a large one on the background queue.
template <typename Image>
void letGo(Image&& image, qint64 pixels)
{
    constexpr qint64 kPixelsReleasedInBackground = 64 * 1024;
    if (pixels < kPixelsReleasedInBackground) {
        image = Image();
        return;
    }
    ZEQQueue::global().async([released = std::make_shared<Image>(std::move(image))] { *released = Image(); });
}

} // namespace

void releasePixels(QImage&& pixels)
{
    // Pixels shared with another image are not freed here at all.
    letGo(std::move(pixels), pixels.isDetached() ? qint64(pixels.width()) * pixels.height() : 0);
}

void releaseContents(ZEQImage&& contents)
{
    // Others may still hold the image: then the job only counts down its references.
    letGo(std::move(contents), qint64(contents.pixelWidth()) * contents.pixelHeight());
}

void preparePixels(const std::vector<QSize>& sizes)
{
    if (sizes.empty())
        return;
    g_pixelsOnTheirWay.insert(g_pixelsOnTheirWay.end(), sizes.begin(), sizes.end());
    ZEQQueue::global().async([sizes] {
        // Filling touches every page here, where a slow first touch keeps no frame waiting.
        auto made = std::make_shared<std::vector<QImage>>();
        for (const QSize& size : sizes)
            if (!size.isEmpty())
                made->push_back(makeCanvas(size.width(), size.height(), false, true));
        ZEQQueue::main().async([sizes, made] {
            for (const QSize& size : sizes)
                if (auto found = std::find(g_pixelsOnTheirWay.begin(), g_pixelsOnTheirWay.end(), size); found != g_pixelsOnTheirWay.end())
                    g_pixelsOnTheirWay.erase(found);
            for (QImage& pixels : *made)
                keepReadyPixels(std::move(pixels));
        });
    });
}

bool scalesInBackground(const QImage& image, const QSize& size)
{
    // A smooth rescale costs about a millisecond per half a million pixels it reads and writes,
    // more while the result's memory is fresh; an icon's is cheaper than the round trip.
    constexpr qint64 kPixels = 256 * 256;
    return qint64(image.width()) * image.height() + qint64(size.width()) * size.height() >= kPixels;
}

void scaleInBackground(const QImage& image, const QSize& size, std::function<void(QImage)> done)
{
    // The copy shares the pixels; the main thread's image detaches before it is ever changed.
    ZEQQueue::global().async([image, size, done = std::move(done)]() mutable {
        auto scaled = std::make_shared<QImage>(image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        countResampledPixels(qint64(size.width()) * size.height());
        countPictureRendered();
        ZEQQueue::main().async([scaled, done = std::move(done)] { done(std::move(*scaled)); });
    });
}

} // namespace ui::detail
