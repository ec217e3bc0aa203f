// The renderer's counts: on frames where a picture did not change it is copied, not resampled;
// only what changes every frame (a video's new picture, a turning screen) is resampled, once, at
// the size it is shown at. Frames are drawn as the screen draws them, with the main queue run in
// between (where the pictures scaled in the background arrive).

#include "UIDisplayLink.h"
#include "UIGeometry.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "UIRenderCounts.h"
#include "UITesting.h"
#include "UIVideoView.h"
#include "UIView.h"
#include "UIWindow.h"
#include "ZEQBackgroundJobs.h"
#include "ZEQImageQt.h"
#include "ZEQQueue.h"
#include "ZEQVideoFrame.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

using namespace ui;

namespace {

ZEQImage makePicture(int pixelWidth, int pixelHeight, int hue, double scale = 2)
{
    QImage image(pixelWidth, pixelHeight, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.fillRect(image.rect(), QColor::fromHsv(hue % 360, 170, 200));
    p.setBrush(QColor(255, 255, 255, 120));
    p.drawEllipse(QPointF(pixelWidth / 2.0, pixelHeight / 2.0), pixelWidth / 4.0, pixelHeight / 4.0);
    p.end();
    return ZEQImageQt::fromQImage(image, scale);
}

bool finishBackgroundWork()
{
    return ZEQQueue::runMainUntil([] { return ZEQBackgroundJobs::busyQueues().empty() && !ZEQBackgroundJobs::hasPendingMainJobs(); }, 10);
}

// One frame at scale 2, after the main queue has run: what it resampled.
RenderCounts drawFrame(View& root)
{
    finishBackgroundWork();
    resetRenderCounts();
    root.renderImage(true, 2);
    return renderCounts();
}

// A sheet of paper with a soft shadow, a photograph shown smaller than its pixels and a caption
// with a shadow of its text: pictures that do not change from frame to frame.
std::shared_ptr<View> makePaper(Rect frame)
{
    auto paper = View::make(frame);
    paper->setBackgroundColor(ZEQColor::fromRGBA255(250, 248, 240));
    paper->layer().setShadowOpacity(0.5);
    paper->layer().setShadowRadius(4);
    paper->layer().setShadowOffset({0, 3});
    auto photo = std::make_shared<ImageView>(makePicture(500, 300, 200));
    photo->setFrame({10, 170, 150, 90});
    paper->addSubview(photo);
    auto caption = std::make_shared<Label>(Rect{10, 270, 200, 24});
    caption->setText("7 correct, 3 passed");
    caption->setShadowColor(ZEQColor::fromWhite(0, 0.5));
    paper->addSubview(caption);
    return paper;
}

} // namespace

TEST(UIRenderCounts, AMoviePaperFrameResamplesOnlyTheNewMoviePicture)
{
    // A window (not shown), whose display ticks bring the movie's pictures to its view.
    auto root = std::make_shared<Window>();
    root->setBackgroundColor(ZEQColor::black());
    auto backdrop = std::make_shared<ImageView>(makePicture(700, 1200, 30));
    backdrop->setFrame({0, 0, 320, 568});
    root->addSubview(backdrop);
    auto paper = makePaper({16.5, 240.25, 288, 300});
    root->addSubview(paper);
    auto slot = std::make_shared<VideoFrameSlot>();
    auto movie = VideoView::make({12, 12, 264, 148.5});
    movie->setFrameSlot(slot);
    paper->addSubview(movie);
    const ZEQImage pictures[] = {makePicture(640, 360, 0, 1), makePicture(640, 360, 120, 1)};

    // The movie's picture covers its view's device pixels (264 x 148.5 points at scale 2, from
    // whole pixels to whole pixels).
    const std::uint64_t moviePixels = 528 * 297;
    slot->publish(pictures[0]);
    AnimationDriver::shared().tick();
    for (int frame = 0; frame < 3; ++frame)
        drawFrame(*root);
    for (int frame = 0; frame < 6; ++frame) {
        SCOPED_TRACE(frame);
        const bool newPicture = frame % 2 == 0;
        if (newPicture) {
            slot->publish(pictures[frame / 2 % 2]);
            AnimationDriver::shared().tick();
        }
        const RenderCounts counts = drawFrame(*root);
        EXPECT_EQ(counts.resampledPixels, newPicture ? moviePixels : 0u);
        EXPECT_EQ(counts.picturesRendered, 0u) << "the shadow, the photograph and the caption are kept";
    }
}

TEST(UIRenderCounts, AFlipFrameResamplesOnlyTheTurningFace)
{
    // The same turning face twice: alone, and on a screen of pictures that stay as they are.
    auto makeFace = [] {
        auto face = View::make({40, 60, 240, 400});
        face->setBackgroundColor(ZEQColor::fromRGBA255(240, 240, 230));
        auto art = std::make_shared<ImageView>(makePicture(480, 600, 300));
        art->setFrame({10, 10, 220, 280});
        face->addSubview(art);
        return face;
    };
    auto alone = View::make({0, 0, 320, 568});
    alone->setBackgroundColor(ZEQColor::black());
    auto aloneFace = makeFace();
    alone->addSubview(aloneFace);

    auto screen = View::make({0, 0, 320, 568});
    screen->setBackgroundColor(ZEQColor::black());
    auto backdrop = std::make_shared<ImageView>(makePicture(700, 1200, 30));
    backdrop->setFrame({0, 0, 320, 568});
    screen->addSubview(backdrop);
    screen->addSubview(makePaper({10.5, 20.5, 300, 300}));
    auto face = makeFace();
    screen->addSubview(face);

    for (int frame = 0; frame < 3; ++frame) {
        drawFrame(*alone);
        drawFrame(*screen);
    }
    for (int degrees = 1; degrees <= 60; degrees += 7) {
        SCOPED_TRACE(degrees);
        const Transform3D turn = Transform3D::makePerspective(500).rotated(degreesToRadians(degrees), 0, 1, 0);
        aloneFace->layer().setTransform(turn);
        face->layer().setTransform(turn);
        const RenderCounts faceOnly = drawFrame(*alone);
        const RenderCounts whole = drawFrame(*screen);
        EXPECT_GT(faceOnly.resampledPixels, 0u);
        EXPECT_EQ(whole.resampledPixels, faceOnly.resampledPixels);
    }
}

TEST(UIRenderCounts, APictureTurnedInThePlaneIsMadeOnceAndCopiedWhileItMoves)
{
    auto root = View::make({0, 0, 320, 568});
    root->setBackgroundColor(ZEQColor::black());
    auto card = std::make_shared<ImageView>(makePicture(412, 242, 60));
    card->setFrame({60, 100, 206, 121});
    card->setTransform(AffineTransform::makeRotation(degreesToRadians(-86)));
    root->addSubview(card);

    // The first frame draws it through the turn, as every frame did.
    finishBackgroundWork();
    const ZEQImage direct = root->renderImage(true, 2);
    drawFrame(*root);
    for (int frame = 1; frame <= 6; ++frame) {
        SCOPED_TRACE(frame);
        card->setCenter({163 + frame * 0.37, 160.5 + frame * 0.61});
        EXPECT_EQ(drawFrame(*root).resampledPixels, 0u);
    }
    // Back where it was, copied from its picture: the same as drawn through the turn, but for
    // the fraction of a pixel its edges move by.
    card->setCenter({163, 160.5});
    const ZEQImage copied = root->renderImage(true, 2);
    const auto difference = Testing::compare(direct, copied, 24);
    ASSERT_TRUE(difference.sameSize);
    EXPECT_LT(difference.differingFraction, 0.01);
}
