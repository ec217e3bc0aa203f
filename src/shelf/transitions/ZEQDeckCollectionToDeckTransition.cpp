/*
 * Opens a deck from the shelf by flying copies of the tapped cell's cover and shadow, then
 * swapping the cover for the deck screen while it stands edge-on. animateTransition measures both
 * ends and fills one Opening, which the completion blocks hand on by shared pointer, so it lives
 * as long as a step is pending. Control passes from the loaded cover to fly, turnInDeckScreen and
 * finish. Blocks that could start a further step first ask the Run whether the transition is over.
 * Without a tapped cell, a cover or a deck, plainFade does the whole job instead.
 */
#include "ZEQDeckCollectionToDeckTransition.h"

#include "UIImageView.h"
#include "ZEQDeck.h"
#include "ZEQDeckCell.h"
#include "ZEQDeckCollectionViewController.h"
#include "ZEQDeckTransitionScreen.h"
#include "ZEQImageNamed.h"
#include "ZEQInterfaceSounds.h"
#include "ZEQTransitionSupport.h"

using ZEQTransitionSupport::Run;

namespace {

// The views one opening moves, shared by its steps.
struct Opening {
    std::shared_ptr<Run> run;
    std::shared_ptr<ZEQDeckCell> cell;
    std::shared_ptr<ui::View> deckView;
    std::shared_ptr<ui::ImageView> cover;
    std::shared_ptr<ui::ImageView> shadow;
    std::shared_ptr<ui::ImageView> backdrop;
    // Weak, because the blurred shelf can arrive after the deck screen has gone.
    std::weak_ptr<ui::ViewController> deckScreen;
    ZEQDeckTransitionScreen::Reader readScreen;
    // The cover turns away to +angle and the deck screen starts from -angle, so both halves read
    // as one turn.
    double angle = 0;
    ui::Point start;
    ui::Point end;
    // The size the cover's bounds grow to; its centre travels separately, from start to end.
    ui::Size target;
};

// The deck screen keeps the blurred shelf behind it (the game screen takes that image later).
void giveBlurToDeckScreen(const ZEQDeckTransitionScreen::Reader& readScreen, const std::weak_ptr<ui::ViewController>& deckScreen,
                          const ZEQImage& blurred)
{
    // An empty blur is skipped, so it can't wipe out an image that the deck screen already has.
    if (auto screen = deckScreen.lock())
        if (auto parts = readScreen(*screen); parts && parts->blurredBackgroundView && !blurred.isNull())
            parts->blurredBackgroundView->setImage(blurred);
}

// The last steps: the cell as it was, the flying views gone, the deck screen upright and shown
// with the blurred shelf behind it (the game screen takes that image later).
void finish(const std::shared_ptr<Opening>& opening)
{
    auto& o = *opening;
    // The opening owns the run, and the run keeps this handler, so a strong pointer here would
    // make a cycle.
    o.run->onFinish([weak = std::weak_ptr<Opening>(opening)] {
        auto opening = weak.lock();
        if (!opening)
            return;
        auto& o = *opening;
        o.cell->previewImageView().setHidden(false);
        o.cell->shadowImageView().setAlpha(1);
        o.cover->removeFromSuperview();
        o.shadow->removeFromSuperview();
        ZEQImage blurred;
        // The backdrop is missing when the opening ends before fly has made it. Its image can also
        // still be empty; the blur callback then delivers to the deck screen itself.
        if (o.backdrop) {
            blurred = o.backdrop->image();
            o.backdrop->removeFromSuperview();
        }
        // The end state must stand at once, even when the turn was cut short halfway.
        ui::View::performWithoutAnimation([&] {
            o.deckView->setAlpha(1);
            o.deckView->layer().setTransform(ui::Transform3D::identity());
        });
        o.deckView->layer().setZPosition(0);
        giveBlurToDeckScreen(o.readScreen, o.deckScreen, blurred);
    });
    o.run->complete();
}

// Runs when the cover is edge-on, so the exchange of the two views isn't seen. The cover eased in
// and the deck screen eases out, which keeps the turn fastest at the exchange.
void turnInDeckScreen(const std::shared_ptr<Opening>& opening)
{
    auto& o = *opening;
    o.cover->removeFromSuperview();
    o.shadow->removeFromSuperview();
    o.deckView->setAlpha(1);
    o.deckView->layer().setTransform(ZEQTransitionSupport::quarterTurnFlip(-o.angle));
    // Images the deck screen has loaded since the flight began (its back panel) are scaled while
    // it turns in, for its first frame at rest.
    o.deckView->prepareToDrawTurned();
    ui::View::animate(
        ZEQDeckCollectionToDeckTransition::kFlipSeconds, 0, ui::CurveEaseOut,
        [&] { o.deckView->layer().setTransform(ui::Transform3D::identity()); }, [opening](bool) { finish(opening); });
}

void fly(const std::shared_ptr<Opening>& opening, ui::View& shelfView, ui::View& container)
{
    auto& o = *opening;
    // The shelf is blurred off the main thread while the backdrop starts to fade in. Should the
    // opening be over first, the deck screen's own background takes it.
    o.backdrop = ZEQTransitionSupport::backdropView(ZEQImage(), container.bounds(), 0);
    // The backdrop is added after the flying views, so only their raised z position keeps the
    // cover and the deck view in front of it.
    container.addSubview(o.backdrop);
    ZEQTransitionSupport::blurBackdropInBackground(shelfView, [weakBackdrop = std::weak_ptr<ui::ImageView>(o.backdrop),
                                                               weakScreen = o.deckScreen, readScreen = o.readScreen](ZEQImage blurred) {
        // Finding the backdrop alive isn't enough: finish takes it off the screen while the
        // opening may still own it. Only a superview shows that it is still in use.
        if (auto backdrop = weakBackdrop.lock(); backdrop && backdrop->superview())
            backdrop->setImage(blurred);
        else
            giveBlurToDeckScreen(readScreen, weakScreen, blurred);
    });

    const ui::BezierPath path = ZEQTransitionSupport::flightPath(
        o.start, o.end, ZEQTransitionSupport::openControlOffset(o.start, container.bounds().midX()));
    // The path moves the layer's position and the block below changes only bounds and alpha, so
    // the two animations don't touch the same property. Setting a frame there would move the
    // position as well.
    ZEQTransitionSupport::flyAlongPath(o.cover->layer(), path, o.end, ZEQDeckCollectionToDeckTransition::kFlightSeconds,
                                       ZEQDeckCollectionToDeckTransition::kPositionAnimationKey);
    ZEQTransitionSupport::flyAlongPath(o.shadow->layer(), path, o.end, ZEQDeckCollectionToDeckTransition::kFlightSeconds,
                                       ZEQDeckCollectionToDeckTransition::kPositionAnimationKey);
    ZEQInterfaceSounds::playSoundForKey("ShortcutsDown");
    ui::View::animate(
        ZEQDeckCollectionToDeckTransition::kFlightSeconds,
        [&] {
            o.cover->setBounds({0, 0, o.target.width, o.target.height});
            o.backdrop->setAlpha(1);
            // The cover's bounds already hold the target size here, so the shadow grows in step
            // with it.
            o.shadow->setBounds(o.cover->bounds());
            o.shadow->setAlpha(0);
        },
        [opening](bool) {
            auto& o = *opening;
            // The animation's own flag is ignored: a flight cut short still goes on to the turn,
            // unless the run has ended.
            if (o.run->isCompleted())
                return;
            ZEQInterfaceSounds::playSoundForKey("DeckFlip");
            ui::View::animate(
                ZEQDeckCollectionToDeckTransition::kFlipSeconds, 0, ui::CurveEaseIn,
                [&] { o.cover->layer().setTransform(ZEQTransitionSupport::quarterTurnFlip(o.angle)); },
                [opening](bool finished) {
                    // An interrupted turn skips the deck screen's half and goes straight to the
                    // end state.
                    if (finished && !opening->run->isCompleted())
                        turnInDeckScreen(opening);
                    else
                        finish(opening);
                });
        });
    // The cover turns at the size it grows to, then the deck screen turns in: the memory of both
    // pictures is made ready while the cover flies.
    o.cover->prepareToDrawTurned();
    o.deckView->prepareToDrawTurned();
}

} // namespace

void ZEQDeckCollectionToDeckTransition::animateTransition(const std::shared_ptr<ui::ContextTransitioning>& context)
{
    ui::View& container = context->containerView();
    auto shelf = std::dynamic_pointer_cast<ZEQDeckCollectionViewController>(context->fromViewController());
    auto deckScreen = context->toViewController();
    std::shared_ptr<ui::View> deckView = deckScreen->viewPointer();
    // The view needs its final size before it is laid out and its panel measured below.
    deckView->setFrame(container.bounds());
    auto parts = screenReader()(*deckScreen);
    std::shared_ptr<ZEQDeckCell> cell;
    std::optional<ui::IndexPath> indexPath;
    if (shelf && shelf->isViewLoaded()) {
        const auto selected = shelf->collectionView().indexPathsForSelectedItems();
        // If several items are selected, the last in the list counts. Its cell may be null, which
        // leads to the fade.
        if (!selected.empty()) {
            indexPath = selected.back();
            cell = std::dynamic_pointer_cast<ZEQDeckCell>(shelf->collectionView().cellForItemAtIndexPath(*indexPath));
        }
    }
    // Nothing to fly (no tapped cell, no cover, no deck): the deck screen fades in.
    if (!parts || !parts->deck || !cell || cell->previewImageView().image().isNull()) {
        // The fade gets the context before a Run is started on it, so only one of them ends the
        // transition.
        ZEQTransitionSupport::plainFade(context);
        return;
    }

    auto opening = std::make_shared<Opening>();
    auto& o = *opening;
    o.run = Run::start(context);
    o.cell = cell;
    o.deckView = deckView;
    o.deckScreen = deckScreen;
    o.readScreen = screenReader();
    o.angle = ZEQTransitionSupport::openFlipAngle(indexPath->item);
    // Transparent rather than hidden from the tree: it can be laid out and measured now, and
    // turnInDeckScreen shows it.
    deckView->setAlpha(0);

    ui::ImageView& cellCover = cell->previewImageView();
    // The copies are placed in container coordinates exactly over the cell's own views, so hiding
    // those makes no visible jump.
    o.cover = std::make_shared<ui::ImageView>(cellCover.convertRect(cellCover.bounds(), &container));
    o.cover->setImage(cellCover.image());
    o.start = o.cover->center();
    ui::ImageView& cellShadow = cell->shadowImageView();
    o.shadow = std::make_shared<ui::ImageView>(cellShadow.convertRect(cellShadow.bounds(), &container));
    o.shadow->setImage(ZEQImageNamed("DeckShadow"));

    o.cover->layer().setZPosition(kRaisedZPosition);
    deckView->layer().setZPosition(kRaisedZPosition);
    container.addSubview(o.shadow);
    container.addSubview(o.cover);
    container.addSubview(deckView);

    cellCover.setHidden(true);
    cell->progressContainerView().setAlpha(0);
    cellShadow.setAlpha(0);

    // The panel's frame is read next and is only right after layout.
    deckView->layoutIfNeeded();
    // Only the panel's size is used, as the cover lands in the container's middle. Without a panel
    // the cover keeps the size it has in the cell.
    if (parts->descriptionBackgroundView && parts->descriptionBackgroundContainer)
        o.target = parts->descriptionBackgroundContainer->convertRect(parts->descriptionBackgroundView->frame(), &container).size;
    else
        o.target = o.cover->bounds().size;
    o.end = {container.bounds().midX(), container.bounds().midY()};

    // Loading may outlast the shelf or the container, so the handler doesn't keep either alive.
    std::weak_ptr<ui::View> weakShelfView = shelf->viewPointer();
    std::weak_ptr<ui::View> weakContainer = container.shared_from_this();
    parts->deck->loadPreferredCoverImageWithCompletionHandler(
        [opening, weakShelfView, weakContainer](ZEQImage image, std::optional<ZEQError>) {
            auto& o = *opening;
            auto shelfView = weakShelfView.lock();
            auto container = weakContainer.lock();
            if (o.run->isCompleted())
                return;
            if (!shelfView || !container) {
                // With nowhere to fly, the deck screen is put in place directly; no backdrop
                // exists yet.
                finish(opening);
                return;
            }
            // The load error isn't looked at: without an image the copy flies with the cell's
            // picture.
            if (!image.isNull())
                o.cover->setImage(image);
            fly(opening, *shelfView, *container);
        });
}
