// The images that the round's screens, the movie paper's share bar, the gate and the credits ask for
// by name are all in the built resources, for a screen of scale 1 and one of scale 2: each name found
// in the file made for that scale ("<name>@2x.png" on a scale-2 screen), never a stand-in of the
// other scale or nothing.

#include "ZEQAppEnvironment.h"
#include "ZEQCardResult.h"
#include "ZEQImageNamed.h"
#include "ZEQParentalGateViewController.h"
#include "ZEQResultCollectionViewCell.h"
#include "ZEQTestSupport.h"
#include "ZEQVideoOverlayViewController.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

struct NamedImage {
    std::string screen;
    std::string name;
    std::function<ZEQImage()> load;
};

NamedImage byName(const std::string& screen, const std::string& name)
{
    return {screen, name, [name] { return ZEQImageNamed(name); }};
}

std::vector<NamedImage> imagesOfTheScreens()
{
    std::vector<NamedImage> images;
    for (int i = 1; i <= 3; ++i)
        images.push_back(byName("game screen", "GameStart" + std::to_string(i)));
    images.push_back(byName("game screen", "GameBubble"));
    for (auto state : {ZEQGuessedStateCorrect, ZEQGuessedStatePass, ZEQGuessedStateTimeUp}) {
        const std::string number = std::to_string(static_cast<int>(state));
        images.push_back(
            {"game screen and results", "the icon of state " + number, [state] { return ZEQCardResult::imageForGuessedState(state); }});
        images.push_back(
            {"movie overlay", "the movie's icon of state " + number, [state] { return ZEQCardResult::videoImageForGuessedState(state); }});
    }
    for (unsigned long number = 1; number <= 3; ++number)
        for (bool wide : {false, true})
            images.push_back(byName("movie overlay", ZEQVideoOverlayViewController::countDownImageName(number, wide)));
    images.push_back(byName("results", ZEQResultCollectionViewCell::kUnknownPhotoImageName));
    for (const char* name : {"parental-gate-icon", "parental-gate-linkout", "parental-gate-correct", "parental-gate-wrong"})
        images.push_back(byName("parental gate", name));
    for (const char* name : {"CreditsCard", "LegalsCard", "CopyrightText"})
        images.push_back(byName("credits and legal", name));
    // The movie paper's share bar: its left button's arrow and its divider.
    for (const char* name : {"ThreeButtonsBackArrow", "ThreeButtonsDivider"})
        images.push_back(byName("sharing", name));
    return images;
}

TEST(ZEQScreenImages, EveryImageTheScreensAskForIsThereAtBothScales)
{
    // The gate's pictures are the questions it asks.
    std::vector<std::string> gatePictures;
    {
        ZEQTest::TemporaryContainer container;
        auto gate = std::make_shared<ZEQParentalGateViewController>();
        gate->view();
        for (const auto& question : gate->questions())
            gatePictures.push_back(question.image);
    }
    ASSERT_FALSE(gatePictures.empty());

    for (double scale : {1.0, 2.0}) {
        ZEQDeviceProfile profile = ZEQDeviceProfile::phone();
        profile.scale = scale;
        ZEQTest::TemporaryContainer container(ZEQEdition::Word, profile);
        auto images = imagesOfTheScreens();
        for (const auto& picture : gatePictures)
            images.push_back(byName("parental gate", picture));
        for (const auto& image : images) {
            SCOPED_TRACE(image.screen + ": " + image.name + " at scale " + std::to_string(static_cast<int>(scale)));
            ZEQImage loaded = image.load();
            ASSERT_FALSE(loaded.isNull());
            EXPECT_EQ(loaded.scale(), scale) << "the file made for this scale";
        }
    }
}

} // namespace
