/*
 * Closes a deck screen back onto the shelf in one of three ways: at once under a fading blur, into
 * a cell that is on screen, or into one the shelf must first scroll to. animateTransition picks
 * the way and, for the last two, waits for the deck's cover before anything moves. One Closing is
 * shared by the completion blocks and keeps the views alive between steps. The first two ways tidy
 * up through the run's finish handler. The third ends the transition before its last flight, so it
 * tidies up by itself.
 */
#include "ZEQDeckToDeckCollectionTransition.h"

#include "UIImageView.h"
#include "UIWeakCall.h"
#include "ZEQDeck.h"
#include "ZEQDeckCell.h"
#include "ZEQDeckCollectionViewController.h"
#include "ZEQDeckTransitionScreen.h"
#include "ZEQInterfaceSounds.h"
#include "ZEQTransitionSupport.h"

using ZEQTransitionSupport::Run;

namespace {

using Transition = ZEQDeckToDeckCollectionTransition;

// The views one closing moves, shared by its steps.
struct Closing {
    std::shared_ptr<Run> run;
    std::shared_ptr<ZEQDeckCollectionViewController> shelf;
    std::shared_ptr<ui::View> container;
    std::shared_ptr<ui::View> deckView;
    // Set only when the cell is on screen; when it is null, cleanUp has no cell to restore.
    std::shared_ptr<ZEQDeckCell> cell;
    std::shared_ptr<ui::ImageView> cover;
    std::shared_ptr<ui::ImageView> backdrop;
    ui::IndexPath indexPath;
    // True from the moment the index path is hidden until it is shown again, so each hiding is
    // undone once.
    bool hidesIndexPath = false;
    bool purchasedDeck = false;
    // The deck screen turns away to +angle and the cover comes in from -angle.
    double angle = 0;
    ui::Point start;
    // Way C: the deck's frame on the shelf, later the frame of its cover.
    ui::Rect rect;
};

void cleanUp(Closing& c);

// The clean-up as the end of the run calls it; it holds the closing weakly, as the run belongs
// to the closing.
std::function<void()> cleanUpOf(const std::shared_ptr<Closing>& closing)
{
    return ui::weakCall(closing, cleanUp);
}

// The purchase sound depends on what complete() returns, so a call that gets false stays silent.
void completeAndCelebrate(const std::shared_ptr<Closing>& closing)
{
    if (closing->run->complete() && closing->purchasedDeck)
        ZEQInterfaceSounds::playSoundForKey("IAPComplete");
}

// Everything a closing leaves behind, put back: the flying views gone, the cell's cover shown,
// the hiding of its index path ended, the deck screen's view upright at z 0 and out of the
// container.
void cleanUp(Closing& c)
{
    // The run can end before any flight was prepared, so the flying views may be missing.
    if (c.cover)
        c.cover->removeFromSuperview();
    if (c.backdrop)
        c.backdrop->removeFromSuperview();
    ZEQTransitionSupport::releaseImagesInBackground({c.cover.get(), c.backdrop.get()});
    if (c.cell) {
        c.cell->previewImageView().setHidden(false);
        c.cell->shadowImageView().setAlpha(1);
    }
    // The flag is cleared before the call, so a second clean-up doesn't show the index path again.
    if (c.hidesIndexPath) {
        c.hidesIndexPath = false;
        c.shelf->removeIndexPathForCellsToHide(c.indexPath);
    }
    c.deckView->layer().setZPosition(0);
    ui::View::performWithoutAnimation([&] { c.deckView->layer().setTransform(ui::Transform3D::identity()); });
    // The steps may have taken the view out already; one that now sits under another parent is
    // left there.
    if (c.deckView->superview() == c.container.get())
        c.deckView->removeFromSuperview();
}

// The cover copy at the deck screen's back panel, raised with the deck screen, and the blurred
// shelf taken out of the deck screen, under its view, with the shelf under that.
void prepareFlight(Closing& c, ZEQDeckTransitionScreen& parts, const ZEQImage& image)
{
    ui::View& container = *c.container;
    ui::Rect panel = c.deckView->bounds();
    // Without a panel the cover starts from the whole deck view's bounds.
    if (parts.descriptionBackgroundView && parts.descriptionBackgroundContainer)
        panel = parts.descriptionBackgroundContainer->convertRect(parts.descriptionBackgroundView->frame(), &container);
    // The cover isn't added to the container here: turnInCover does that once the deck screen is
    // edge-on.
    c.cover = std::make_shared<ui::ImageView>(panel);
    c.cover->setImage(image);
    // It turns in at the panel's size once the deck screen has turned away.
    c.cover->prepareToDrawTurned();
    c.start = c.cover->center();
    c.cover->layer().setZPosition(Transition::kRaisedZPosition);
    c.deckView->layer().setZPosition(Transition::kRaisedZPosition);

    ZEQImage blurred;
    if (parts.blurredBackgroundView) {
        // The blur moves from the deck screen to the backdrop, so it stays still while the deck
        // screen turns. At alpha 1 the backdrop shows the same picture, so the change isn't
        // noticed.
        blurred = parts.blurredBackgroundView->image();
        parts.blurredBackgroundView->setImage(ZEQImage());
    }
    c.backdrop = ZEQTransitionSupport::backdropView(blurred, container.bounds(), 1);
    // The backdrop goes in first because the shelf is placed relative to it. From bottom to top
    // the order is shelf, backdrop, deck view.
    container.insertSubviewBelow(c.backdrop, c.deckView.get());
    container.insertSubviewBelow(c.shelf->viewPointer(), c.backdrop.get());
}

// Passes the animation's finished flag on to the caller: the visible way ignores it, the hidden
// way gives up the flight on false.
void turnInCover(const std::shared_ptr<Closing>& closing, std::function<void(bool)> then)
{
    auto& c = *closing;
    c.container->addSubview(c.cover);
    c.cover->layer().setTransform(ZEQTransitionSupport::quarterTurnFlip(-c.angle));
    ui::View::animate(
        Transition::kFlipSeconds, 0, ui::CurveEaseOut, [&] { c.cover->layer().setTransform(ui::Transform3D::identity()); },
        std::move(then));
}

// Way A: only the blurred shelf fades, under the deck screen.
void closeAtOnce(const std::shared_ptr<Closing>& closing, ZEQDeckTransitionScreen& parts)
{
    auto& c = *closing;
    ZEQImage blurred;
    if (parts.blurredBackgroundView) {
        blurred = parts.blurredBackgroundView->image();
        parts.blurredBackgroundView->setImage(ZEQImage());
    }
    c.backdrop = ZEQTransitionSupport::backdropView(blurred, c.container->bounds(), 1);
    c.container->insertSubviewBelow(c.backdrop, c.deckView.get());
    c.container->insertSubviewBelow(c.shelf->viewPointer(), c.backdrop.get());
    // No cover flies in this way, so the cell must already look complete when the blur fades. It
    // is null when the deck is off screen.
    if (c.cell) {
        c.cell->shadowImageView().setAlpha(1);
        c.cell->previewImageView().setHidden(false);
        c.cell->previewImageView().setAlpha(1);
    }
    // Set before the animation, so an early end of the run cleans up as well.
    c.run->onFinish(cleanUpOf(closing));
    // This way calls complete() directly, so no purchase sound is played here.
    ui::View::animate(
        Transition::kFadeSeconds, [&] { c.backdrop->setAlpha(0); }, [closing](bool) { closing->run->complete(); });
}

// Way B: the cell is on screen.
void closeIntoVisibleCell(const std::shared_ptr<Closing>& closing, const ZEQImage& image, ZEQDeckTransitionScreen& parts)
{
    auto& c = *closing;
    prepareFlight(c, parts, image);
    c.cell->previewImageView().setHidden(true);
    c.cell->shadowImageView().setAlpha(0);
    ui::ImageView& cellCover = c.cell->previewImageView();
    // Measured after prepareFlight has put the shelf into the container, since the conversion
    // needs both views in one tree.
    const ui::Rect endFrame = cellCover.convertRect(cellCover.bounds(), c.container.get());
    const ui::Point end = endFrame.center();

    c.run->onFinish(cleanUpOf(closing));
    ZEQInterfaceSounds::playSoundForKey("ShortcutsUp");
    ui::View::animate(
        Transition::kFlipSeconds, 0, ui::CurveEaseIn,
        [&] { c.deckView->layer().setTransform(ZEQTransitionSupport::quarterTurnFlip(c.angle)); },
        [closing, end, endFrame](bool turned) {
            auto& c = *closing;
            // If the run is over, cleanUp has already restored the cell and removed the flying
            // views, so no further step may start.
            if (c.run->isCompleted())
                return;
            c.deckView->removeFromSuperview();
            // A turn cut short skips the flight; completing the run shows the cell's own cover.
            if (!turned) {
                completeAndCelebrate(closing);
                return;
            }
            turnInCover(closing, [closing, end, endFrame](bool) {
                auto& c = *closing;
                if (c.run->isCompleted())
                    return;
                // The curve is chosen from the cell's side of the middle. Here the cell is the end
                // of the path, whereas on opening it is the start.
                const double offset = ZEQTransitionSupport::closeControlOffset(end, c.container->bounds().midX());
                ZEQTransitionSupport::flyAlongPath(c.cover->layer(), ZEQTransitionSupport::flightPath(c.start, end, offset), end,
                                                   Transition::kFlightSeconds, Transition::kPositionAnimationKey);
                ui::View::animate(
                    Transition::kFlightSeconds,
                    [&] {
                        c.backdrop->setAlpha(0);
                        c.cell->shadowImageView().setAlpha(1);
                        // Only the bounds change here, as the path already moves the centre.
                        c.cover->setBounds({0, 0, endFrame.width(), endFrame.height()});
                    },
                    [closing](bool) {
                        ZEQInterfaceSounds::playSoundForKey("DeckPutBack");
                        completeAndCelebrate(closing);
                    });
            });
        });
}

// Way C, after the transition completed: the cover flies straight to where the cell's cover will
// be while the shelf scrolls there, a little past it.
void flyToScrolledCell(const std::shared_ptr<Closing>& closing)
{
    // Works out where the deck's cover will be before its cell exists, then scrolls the shelf and
    // moves the cover in one animation. By now the transition has completed, so only the blocks'
    // shared pointer keeps the closing alive.
    auto& c = *closing;
    ui::CollectionView& collection = c.shelf->collectionView();
    std::shared_ptr<ZEQDeckCell> sample;
    // A deck cell that is on screen, the last one found, shows where a cover sits inside its cell.
    for (const auto& visible : collection.visibleCells())
        if (auto deckCell = std::dynamic_pointer_cast<ZEQDeckCell>(visible))
            sample = deckCell;
    if (sample) {
        const ui::Rect coverFrame = sample->previewImageView().frame();
        // With a cell at (100, 900) and a cover frame of (10, 5, 120, 160), the rect becomes (110,
        // 905, 120, 160). Without a sample the cover flies to the whole cell frame.
        c.rect = {c.rect.minX() + coverFrame.minX(), c.rect.minY() + coverFrame.minY(), coverFrame.width(), coverFrame.height()};
    }
    const double margin = Transition::scrollMargin(c.rect.minY(), c.rect.maxY(), collection.contentOffset().y, collection.frame().height());
    ui::View::animate(
        Transition::kFlightSeconds,
        [&] {
            // Scrolled without its own animation, so the surrounding block sets the timing.
            collection.scrollRectToVisible(c.rect.offsetBy(0, margin), false);
            // Converted after the scroll, because the result depends on the new content offset.
            // Done earlier, the cover would land where the deck was before scrolling.
            c.cover->setFrame(collection.convertRect(c.rect, c.container.get()));
            // The cell may exist only now that the scroll has brought it in, and can still be
            // null.
            if (auto cell = std::dynamic_pointer_cast<ZEQDeckCell>(collection.cellForItemAtIndexPath(c.indexPath)))
                cell->shadowImageView().setAlpha(1);
        },
        [closing](bool) {
            auto& c = *closing;
            c.cover->removeFromSuperview();
            c.backdrop->removeFromSuperview();
            ZEQTransitionSupport::releaseImagesInBackground({c.cover.get(), c.backdrop.get()});
            c.deckView->layer().setZPosition(0);
            // The real cell returns in the same step in which the copy goes, so one picture
            // replaces the other.
            if (c.hidesIndexPath) {
                c.hidesIndexPath = false;
                c.shelf->removeIndexPathForCellsToHide(c.indexPath);
            }
            ZEQInterfaceSounds::playSoundForKey("DeckPutBack");
        });
}

// Way C, a step interrupted before the transition completed: the shelf scrolls to the deck at
// least, and nothing is left of the flight.
void abandonHiddenFlight(const std::shared_ptr<Closing>& closing)
{
    auto& c = *closing;
    // The rect is still the whole cell's frame, because flyToScrolledCell hasn't narrowed it to
    // the cover.
    c.shelf->collectionView().scrollRectToVisible(c.rect, true);
    // Called directly, because this way sets no finish handler on the run.
    cleanUp(c);
    completeAndCelebrate(closing);
}

// Way C: the cell is off screen.
void closeIntoHiddenCell(const std::shared_ptr<Closing>& closing, const ZEQImage& image, ZEQDeckTransitionScreen& parts)
{
    auto& c = *closing;
    prepareFlight(c, parts, image);
    // Hidden before the shelf scrolls, so the arriving cell doesn't show its cover while the copy
    // is still flying to it.
    c.shelf->addIndexPathForCellsToHide(c.indexPath);
    c.hidesIndexPath = true;

    ZEQInterfaceSounds::playSoundForKey("ShortcutsUp");
    ui::View::animate(
        Transition::kFlipSeconds, 0, ui::CurveEaseIn,
        [&] {
            c.deckView->layer().setTransform(ZEQTransitionSupport::quarterTurnFlip(c.angle));
            // The blur fades during the first turn, since the shelf must be clear when the
            // transition ends, before the flight.
            c.backdrop->setAlpha(0);
        },
        [closing](bool turned) {
            auto& c = *closing;
            c.deckView->removeFromSuperview();
            if (!turned) {
                abandonHiddenFlight(closing);
                return;
            }
            turnInCover(closing, [closing](bool coverTurned) {
                if (!coverTurned) {
                    abandonHiddenFlight(closing);
                    return;
                }
                // The transition ends here; the flight to the cell goes on above the shelf.
                completeAndCelebrate(closing);
                flyToScrolledCell(closing);
            });
        });
}

} // namespace

// Gives the extra scroll that carries the deck a little past the edge it comes from. With an
// offset of 200 and a height of 700, the visible range is 200 to 900: a frame from 900 to 1060
// gives +kScrollMargin, one from 100 to 260 gives -kScrollMargin, and one from 300 to 460 gives 0.
// The top is tested first, so a frame reaching over both edges gets the negative margin.
double ZEQDeckToDeckCollectionTransition::scrollMargin(double frameMinY, double frameMaxY, double contentOffsetY, double visibleHeight)
{
    if (frameMinY < contentOffsetY)
        return -kScrollMargin;
    if (frameMaxY > contentOffsetY + visibleHeight)
        return kScrollMargin;
    return 0;
}

void ZEQDeckToDeckCollectionTransition::animateTransition(const std::shared_ptr<ui::ContextTransitioning>& context)
{
    auto deckScreen = context->fromViewController();
    auto shelf = std::dynamic_pointer_cast<ZEQDeckCollectionViewController>(context->toViewController());
    auto parts = screenReader()(*deckScreen);
    if (!shelf || !parts) {
        ZEQTransitionSupport::plainFade(context);
        return;
    }
    auto closing = std::make_shared<Closing>();
    auto& c = *closing;
    c.run = Run::start(context);
    c.shelf = shelf;
    // Held strongly, because the hidden way goes on using the container after the transition has
    // completed.
    c.container = context->containerView().shared_from_this();
    c.deckView = deckScreen->viewPointer();
    c.purchasedDeck = parts->purchasedDeck;
    shelf->view().setFrame(c.container->bounds());
    ui::CollectionView& collection = shelf->collectionView();
    // Which cells are visible, and where, depends on the frame just set, so layout comes before
    // the lookup.
    collection.layoutIfNeeded();
    auto cell = shelf->collectionViewVisibleCellForDeck(collection, parts->deck);

    if (parts->dissmissImmediately) {
        c.cell = cell;
        closeAtOnce(closing, *parts);
        return;
    }
    std::optional<ui::IndexPath> indexPath;
    if (cell) {
        indexPath = collection.indexPathForCell(cell.get());
    } else {
        c.rect = shelf->collectionViewFrameForDeck(collection, parts->deck);
        // An empty frame means the shelf has no place for the deck, and the index path stays
        // unset.
        if (!c.rect.isEmpty())
            indexPath = shelf->indexPathForDeck(parts->deck);
    }
    if (!indexPath || !parts->deck) {
        // No place for the deck on the shelf: it closes at once.
        c.deckView->removeFromSuperview();
        c.container->addSubview(shelf->viewPointer());
        c.run->complete();
        return;
    }
    c.indexPath = *indexPath;
    c.angle = ZEQTransitionSupport::closeFlipAngle(indexPath->item);
    std::weak_ptr<ui::ViewController> weakScreen = deckScreen;
    parts->deck->loadPreferredCoverImageWithCompletionHandler(
        [closing, cell, weakScreen, readScreen = screenReader()](ZEQImage image, std::optional<ZEQError>) {
            auto& c = *closing;
            if (c.run->isCompleted())
                return;
            auto screen = weakScreen.lock();
            // The parts are read again, as the screen may have changed or gone while the cover
            // loaded. The reader is copied, so it doesn't depend on this transition object.
            auto parts = screen ? readScreen(*screen) : std::nullopt;
            if (!parts) {
                c.run->onFinish(cleanUpOf(closing));
                // With the deck screen gone there is nothing to turn: the shelf goes in first,
                // then completing the run cleans up.
                c.container->addSubview(c.shelf->viewPointer());
                c.run->complete();
                return;
            }
            if (cell) {
                c.cell = cell;
                closeIntoVisibleCell(closing, image, *parts);
            } else {
                closeIntoHiddenCell(closing, image, *parts);
            }
        });
}
