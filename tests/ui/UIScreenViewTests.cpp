// The screen's own widget, as the player sees it: its picture (the widget's grab, not the view
// layer's rendering) reaches every edge at the exact scale, in portrait and turned to landscape,
// at the phone's and the tablet's sizes; in a widget of another shape, the bands beside the screen
// are plain black.

#include "UIScreen.h"
#include "UITestStage.h"
#include "UITesting.h"
#include "ZEQAppEnvironment.h"
#include "ZEQTestSupport.h"
#include "private/UIScreenHost.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QImage>
#include <QPalette>
#include <QRegion>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A screen of one colour that may turn the interface to landscape while it is shown; with a
// stray colour, views of that colour reach past each of its edges (as a picture taller than a
// turned screen, or a screen dragged half away, does).
class ColourScreen final : public ui::ViewController {
public:
    ColourScreen(ZEQColor colour, unsigned orientations, std::optional<ZEQColor> stray = std::nullopt)
        : m_colour(colour)
        , m_orientations(orientations)
        , m_stray(stray)
    {
    }
    void viewDidLoad() override
    {
        view().setBackgroundColor(m_colour);
        if (!m_stray)
            return;
        constexpr double kReach = 600;
        const ui::Rect b = view().bounds();
        const std::pair<ui::Rect, unsigned> strays[] = {
            {{0, -kReach, b.width(), kReach}, ui::FlexibleWidth | ui::FlexibleBottomMargin},
            {{0, b.height(), b.width(), kReach}, ui::FlexibleWidth | ui::FlexibleTopMargin},
            {{-kReach, -kReach, kReach, b.height() + 2 * kReach}, ui::FlexibleHeight | ui::FlexibleRightMargin},
            {{b.width(), -kReach, kReach, b.height() + 2 * kReach}, ui::FlexibleHeight | ui::FlexibleLeftMargin},
        };
        for (const auto& [frame, mask] : strays) {
            auto stray = std::make_shared<ui::View>(frame);
            stray->setBackgroundColor(*m_stray);
            stray->setAutoresizingMask(mask);
            view().addSubview(stray);
        }
    }
    unsigned supportedInterfaceOrientations() const override { return m_orientations; }

private:
    ZEQColor m_colour;
    unsigned m_orientations;
    std::optional<ZEQColor> m_stray;
};

bool near(QRgb pixel, QRgb colour)
{
    auto close = [](int a, int b) { return std::abs(a - b) <= 3; };
    return close(qRed(pixel), qRed(colour)) && close(qGreen(pixel), qGreen(colour)) && close(qBlue(pixel), qBlue(colour));
}

// The pixels along the picture's four edges that are not the colour (within a little rounding).
int edgePixelsNotOf(const QImage& picture, QRgb colour)
{
    auto differs = [&](int x, int y) { return !near(picture.pixel(x, y), colour); };
    int count = 0;
    for (int x = 0; x < picture.width(); ++x)
        count += differs(x, 0) + differs(x, picture.height() - 1);
    for (int y = 0; y < picture.height(); ++y)
        count += differs(0, y) + differs(picture.width() - 1, y);
    return count;
}

void settle()
{
    ZEQQueue::runMainUntil([] { return false; }, 0.1);
}

// The screen's widget, upright and settled. The widget was made for the profile of the first test
// that showed it: a turn there and back fits it to this one.
QWidget* uprightScreenWidget()
{
    ui::Screen::main().setOrientation(ui::InterfaceOrientation::LandscapeRight);
    ui::Screen::main().setOrientation(ui::InterfaceOrientation::Portrait);
    settle();
    return ui::detail::screenWidget(false);
}

// A phone with an upright orange screen in front and a landscape blue one ready to be presented
// over it: the two shapes of a turn into a round.
struct TurningStage {
    ZEQTest::TemporaryContainer container{ZEQEdition::Word, ZEQDeviceProfile::phone()};
    std::shared_ptr<ColourScreen> portrait = std::make_shared<ColourScreen>(ZEQColor::fromRGBA255(255, 128, 0),
                                                                            ui::OrientationMaskPortrait);
    UITestStage stage{portrait, UITestStage::Presentation::AsRoot, 320};
    std::shared_ptr<ColourScreen> landscape = std::make_shared<ColourScreen>(ZEQColor::fromRGBA255(0, 0, 255),
                                                                             ui::OrientationMaskLandscapeRight);
};

} // namespace

TEST(UIScreenView, TheScreenFillsItsWidgetToEveryEdgeInPortraitAndLandscapeAtPhoneAndTabletSizes)
{
    const std::string folder = ZEQTest::picturesFolder("screen-widget");
    for (const auto& [name, profile] : {std::pair{"phone", ZEQDeviceProfile::phone()}, std::pair{"tablet", ZEQDeviceProfile::tablet()}}) {
        SCOPED_TRACE(name);
        ZEQTest::TemporaryContainer container(ZEQEdition::Word, profile);
        // An orange portrait screen on the game's window (a canvas 320 points wide scaled across
        // the screen), and over it a blue screen that turns the interface to landscape, as a
        // round does over the deck screen.
        auto portrait = std::make_shared<ColourScreen>(ZEQColor::fromRGBA255(255, 128, 0), ui::OrientationMaskPortrait);
        UITestStage stage(portrait, UITestStage::Presentation::AsRoot, 320);
        QWidget* widget = uprightScreenWidget();
        ASSERT_NE(widget, nullptr);

        const ui::Rect screen = ui::Screen::main().bounds();
        QImage picture = widget->grab().toImage();
        picture.save(QString::fromStdString(folder + "/" + name + "-portrait.png"));
        EXPECT_NEAR(picture.width() / screen.width(), picture.height() / screen.height(), 1e-9) << "one scale across and down";
        EXPECT_EQ(edgePixelsNotOf(picture, qRgb(255, 128, 0)), 0);

        auto landscape = std::make_shared<ColourScreen>(ZEQColor::fromRGBA255(0, 0, 255), ui::OrientationMaskLandscapeRight);
        portrait->presentViewController(landscape, false);
        settle();
        ASSERT_TRUE(ui::Screen::main().isLandscape());
        picture = widget->grab().toImage();
        picture.save(QString::fromStdString(folder + "/" + name + "-landscape.png"));
        EXPECT_GT(picture.width(), picture.height());
        EXPECT_EQ(edgePixelsNotOf(picture, qRgb(0, 0, 255)), 0) << "nothing of the portrait screen beneath shows";

        landscape->dismissViewControllerAnimated(false);
        settle();
        EXPECT_FALSE(ui::Screen::main().isLandscape());
        stage.hide();
    }
}

namespace {

// What a widget of another shape shows: the screen scaled to fit and centred, black bands beside it.
struct ShapeCheck {
    int screenPixelsNotOfColour = 0; // inside the screen, a pixel in from its edges
    int bandPixelsNotBlack = 0;      // beside it, a pixel away from its edges
    int bandPixels = 0;
};

ShapeCheck checkShape(const QImage& picture, const ui::Rect& screen, QRgb colour)
{
    const double zoom = std::min(picture.width() / screen.width(), picture.height() / screen.height());
    const QRectF shown((picture.width() - screen.width() * zoom) / 2, (picture.height() - screen.height() * zoom) / 2,
                       screen.width() * zoom, screen.height() * zoom);
    const QRectF inside = shown.adjusted(2, 2, -2, -2);
    const QRectF around = shown.adjusted(-2, -2, 2, 2);
    ShapeCheck check;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QPointF centre(x + 0.5, y + 0.5);
            const QRgb pixel = picture.pixel(x, y);
            if (inside.contains(centre)) {
                check.screenPixelsNotOfColour += !near(pixel, colour);
            } else if (!around.contains(centre)) {
                ++check.bandPixels;
                check.bandPixelsNotBlack += !near(pixel, qRgb(0, 0, 0));
            }
        }
    }
    return check;
}

} // namespace

TEST(UIScreenView, InAWidgetOfAnotherShapeOnlyTheFrontScreenIsDrawnAndTheBandsBesideItAreBlack)
{
    const std::string folder = ZEQTest::picturesFolder("screen-bands");
    ZEQTest::TemporaryContainer container(ZEQEdition::Word, ZEQDeviceProfile::phone());
    // A portrait screen (the shelf) and, over it, a landscape one (a round), each with views of
    // another colour reaching past its edges; the portrait one stays in the window beneath the
    // landscape one, as a screen under a screen that covers it only partly would.
    auto portrait = std::make_shared<ColourScreen>(ZEQColor::fromRGBA255(255, 128, 0), ui::OrientationMaskPortrait,
                                                   ZEQColor::fromRGBA255(0, 200, 0));
    UITestStage stage(portrait, UITestStage::Presentation::AsRoot, 320);
    QWidget* widget = uprightScreenWidget();
    ASSERT_NE(widget, nullptr);
    const QSize before = widget->size();

    auto check = [&](const std::string& state, QRgb colour) {
        for (const QSize shape : {QSize(852, 700), QSize(700, 852), QSize(1280, 600)}) {
            const std::string name = state + "-" + std::to_string(shape.width()) + "x" + std::to_string(shape.height());
            SCOPED_TRACE(name);
            widget->resize(shape);
            settle();
            const QImage picture = widget->grab().toImage();
            picture.save(QString::fromStdString(folder + "/" + name + ".png"));
            ASSERT_EQ(picture.size(), shape);
            const ShapeCheck result = checkShape(picture, ui::Screen::main().bounds(), colour);
            EXPECT_EQ(result.screenPixelsNotOfColour, 0) << "the front screen fills its place";
            EXPECT_GT(result.bandPixels, 0) << "the shape leaves bands";
            EXPECT_EQ(result.bandPixelsNotBlack, 0) << "nothing of a screen shows in the bands";
        }
    };
    check("shelf", qRgb(255, 128, 0));

    auto landscape = std::make_shared<ColourScreen>(ZEQColor::fromRGBA255(0, 0, 255), ui::OrientationMaskLandscapeRight,
                                                    ZEQColor::fromRGBA255(255, 0, 0));
    landscape->setModalPresentationStyle(ui::ViewController::ModalPresentationStyle::OverFullScreen);
    portrait->presentViewController(landscape, false);
    settle();
    ASSERT_TRUE(ui::Screen::main().isLandscape());
    check("round", qRgb(0, 0, 255));

    landscape->dismissViewControllerAnimated(false);
    settle();
    widget->resize(before);
    settle();
    stage.hide();
}

TEST(UIScreenView, NothingTheWidgetFillsItselfIsLight)
{
    // Whatever Qt fills in for the widget before the screen is painted on it (a resize's new
    // area, a part the scene does not cover) is black like the bands, never the light default.
    ZEQTest::TemporaryContainer container(ZEQEdition::Word, ZEQDeviceProfile::phone());
    auto screen = std::make_shared<ColourScreen>(ZEQColor::fromRGBA255(255, 128, 0), ui::OrientationMaskPortrait);
    UITestStage stage(screen, UITestStage::Presentation::AsRoot, 320);
    settle();
    auto* widget = static_cast<QAbstractScrollArea*>(ui::detail::screenWidget(false));
    ASSERT_NE(widget, nullptr);
    for (QWidget* part : {static_cast<QWidget*>(widget), widget->viewport()}) {
        EXPECT_EQ(part->palette().color(QPalette::Window), QColor(Qt::black));
        EXPECT_EQ(part->palette().color(QPalette::Base), QColor(Qt::black));
    }
    EXPECT_TRUE(widget->viewport()->testAttribute(Qt::WA_OpaquePaintEvent)) << "the scene paints every pixel itself";
    stage.hide();
}

TEST(UIScreenView, TheWindowTurnsOnlyOnceTheScreenThatTurnsItIsBuilt)
{
    // A screen that turns the window builds itself in the same turn of the main queue: a window
    // that turned at once would show the old picture in a corner and the window system's
    // background in the rest until that work was done. It keeps its shape and picture until then.
    TurningStage turning;
    auto& [container, portrait, stage, landscape] = turning;
    QWidget* widget = uprightScreenWidget();
    ASSERT_NE(widget, nullptr);
    const QSize upright = widget->size();
    ASSERT_GT(upright.height(), upright.width());

    portrait->presentViewController(landscape, false);
    EXPECT_TRUE(landscape->isViewLoaded());
    EXPECT_EQ(widget->size(), upright) << "not yet: the turning screen's own work comes first";
    settle();
    EXPECT_EQ(widget->size(), upright.transposed());

    landscape->dismissViewControllerAnimated(false);
    EXPECT_EQ(widget->size(), upright.transposed());
    settle();
    EXPECT_EQ(widget->size(), upright);
    stage.hide();
}

namespace {

// What a turn shows, step by step: at the widget's change of shape and at the first paint of the
// screen at the new shape, whether the cover hides both the shape before and the shape after.
class TurnWatch final : public QObject {
public:
    explicit TurnWatch(QWidget* widget)
        : m_widget(widget)
        , m_from(widget->geometry())
    {
        widget->installEventFilter(this);
        static_cast<QAbstractScrollArea*>(widget)->viewport()->installEventFilter(this);
    }
    ~TurnWatch() override
    {
        m_widget->removeEventFilter(this);
        static_cast<QAbstractScrollArea*>(m_widget)->viewport()->removeEventFilter(this);
    }
    std::vector<std::string> steps;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const bool resized = watched == m_widget && event->type() == QEvent::Resize && m_widget->geometry() != m_from;
        const bool firstPaint = watched != m_widget && event->type() == QEvent::Paint && m_widget->geometry() != m_from && !m_painted;
        if (resized || firstPaint) {
            m_painted = m_painted || firstPaint;
            QWidget* cover = ui::detail::screenTurnCover();
            bool covered = cover && cover->isVisible();
            if (covered) {
                // What of the screen it hides: its shape where it has one.
                const QRegion hidden = (cover->mask().isEmpty() ? QRegion(cover->rect()) : cover->mask()).translated(cover->pos());
                covered = (QRegion(m_from) - hidden).isEmpty() && (QRegion(m_widget->geometry()) - hidden).isEmpty();
            }
            steps.push_back(std::string(resized ? "new shape" : "first paint") + (covered ? ", covered" : ", not covered"));
        }
        return false;
    }

private:
    QWidget* m_widget;
    QRect m_from;
    bool m_painted = false;
};

} // namespace

TEST(UIScreenView, ATurnIsCoveredInBlackFromBeforeTheNewShapeUntilTheScreenIsPaintedInIt)
{
    // A window manager grows a turning window's frame before the window inside it, and the
    // window shows its old picture in a corner until the screen is painted in the new shape: a
    // black window of the widget's own hides both shapes until then, and lets input through.
    TurningStage turning;
    auto& [container, portrait, stage, landscape] = turning;
    QWidget* widget = uprightScreenWidget();
    ASSERT_NE(widget, nullptr);

    const std::vector<std::string> expected = {"new shape, covered", "first paint, covered"};
    for (const std::string turn : {"into landscape", "back upright"}) {
        SCOPED_TRACE(turn);
        std::vector<std::string> steps;
        {
            TurnWatch watch(widget);
            if (turn == "into landscape")
                portrait->presentViewController(landscape, false);
            else
                landscape->dismissViewControllerAnimated(false);
            settle();
            steps = watch.steps;
        }
        EXPECT_EQ(steps, expected);
        QWidget* cover = ui::detail::screenTurnCover();
        ASSERT_NE(cover, nullptr);
        EXPECT_FALSE(cover->isVisible()) << "gone once the screen is painted in its new shape";
        const Qt::WindowFlags flags = cover->windowFlags();
        EXPECT_TRUE(flags.testFlag(Qt::WindowTransparentForInput) && flags.testFlag(Qt::WindowDoesNotAcceptFocus))
            << "no click or key of the player's ever lands on it";
        const QImage picture = cover->grab().toImage();
        EXPECT_EQ(picture.pixel(picture.width() / 2, picture.height() / 2), qRgb(0, 0, 0));
    }
    stage.hide();
}
