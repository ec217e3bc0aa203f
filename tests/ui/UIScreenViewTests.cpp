// The screen's own widget, as the player sees it: its picture (the widget's grab, not the view
// layer's rendering) reaches every edge at the exact scale, in portrait and turned to landscape,
// at the phone's and the tablet's sizes.

#include "UIScreen.h"
#include "UITestStage.h"
#include "UITesting.h"
#include "ZEQAppEnvironment.h"
#include "ZEQTestSupport.h"
#include "private/UIScreenHost.h"

#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <string>

namespace {

// A screen of one colour that may turn the interface to landscape while it is shown.
class ColourScreen final : public ui::ViewController {
public:
    ColourScreen(ZEQColor colour, unsigned orientations)
        : m_colour(colour)
        , m_orientations(orientations)
    {
    }
    void viewDidLoad() override { view().setBackgroundColor(m_colour); }
    unsigned supportedInterfaceOrientations() const override { return m_orientations; }

private:
    ZEQColor m_colour;
    unsigned m_orientations;
};

// The pixels along the picture's four edges that are not the colour (within a little rounding).
int edgePixelsNotOf(const QImage& picture, QRgb colour)
{
    auto near = [](int a, int b) { return std::abs(a - b) <= 3; };
    auto differs = [&](int x, int y) {
        const QRgb pixel = picture.pixel(x, y);
        return !(near(qRed(pixel), qRed(colour)) && near(qGreen(pixel), qGreen(colour)) && near(qBlue(pixel), qBlue(colour)));
    };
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
        // The widget was made for the profile of the first test that showed it: a turn fits it to this one.
        ui::Screen::main().setOrientation(ui::InterfaceOrientation::LandscapeRight);
        ui::Screen::main().setOrientation(ui::InterfaceOrientation::Portrait);
        settle();
        QWidget* widget = ui::detail::screenWidget(false);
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
