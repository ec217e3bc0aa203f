/*
 * Plays through picking a picture, from the question for a file to the answer the delegate gets,
 * with a scripted chooser in place of the user. PickStage presents the picker over a test window
 * and fills the album with fixture files. Its pick() then runs the main queue and the virtual
 * clock together until the delegate has been told of a picture or a cancel. The chooser is
 * installed on the picker class itself, not on one picker, so it has to be removed when a test is
 * done. An unusable file ends as a cancel plus an alert, a plain cancel without one.
 */
#include "UIAlertView.h"
#include "UIImagePickerController.h"
#include "UITestStage.h"
#include "UITesting.h"
#include "ZEQAppEnvironment.h"
#include "ZEQClock.h"
#include "ZEQTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Records what the picker tells its delegate, and dismisses it as a screen would.
class PickerDelegate final : public ui::ImagePickerControllerDelegate {
public:
    void imagePickerControllerDidFinishPickingMediaWithInfo(ui::ImagePickerController& picker, const ui::ImagePickerInfo& info) override
    {
        picked = info;
        ++answers;
        picker.dismissViewControllerAnimated(false);
    }
    void imagePickerControllerDidCancel(ui::ImagePickerController& picker) override
    {
        ++cancels;
        ++answers;
        picker.dismissViewControllerAnimated(false);
    }
    std::optional<ui::ImagePickerInfo> picked;
    int cancels = 0;
    int answers = 0;
};

// Answers the picker's question with a file of the album (or with none), and notes the folder it
// was asked about.
struct ScriptedChooser {
    std::string askedFolder;
    std::optional<std::string> fileName;
    // The installed function holds a pointer to this object, so the object must stay where it is
    // until the destructor replaces the function with an empty one.
    ScriptedChooser()
    {
        ui::ImagePickerController::setFileChooser([this](const std::string& folder, auto answer) {
            askedFolder = folder;
            answer(fileName ? std::optional<std::string>(folder + "/" + *fileName) : std::nullopt);
        });
    }
    ~ScriptedChooser() { ui::ImagePickerController::setFileChooser({}); }
};

void dismissAlerts()
{
    for (const auto& alert : ui::AlertView::visibleAlerts())
        alert->dismissWithClickedButtonIndex(0, false);
}

// The picker presented over a window, with the album filled from the fixtures.
struct PickStage {
    // The order counts: members are built from top to bottom and destroyed in reverse, so the
    // container is there before the album is filled and goes away after the picker, the window and
    // the clock.
    ZEQTest::TemporaryContainer container;
    ZEQScopedVirtualClock clock;
    UITestStage stage;
    ScriptedChooser chooser;
    std::shared_ptr<PickerDelegate> delegate = std::make_shared<PickerDelegate>();
    std::shared_ptr<ui::ImagePickerController> picker = ui::ImagePickerController::make();

    PickStage()
    {
        fs::create_directories(album());
        for (const auto& entry : fs::directory_iterator(ZEQTest::fixturesPath() + "/ui/fixtures/picked-photos"))
            fs::copy_file(entry.path(), album() + "/" + entry.path().filename().string());
        picker->setDelegate(delegate);
    }
    // This body runs before any member is destroyed, so the alerts close while the window and
    // clock still exist.
    ~PickStage() { dismissAlerts(); }
    std::string album() const { return ZEQAppEnvironment::shared().albumPath(); }

    void pick(std::optional<std::string> name)
    {
        chooser.fileName = std::move(name);
        stage.root->presentViewController(picker, true);
        // Virtual time stands still by itself, so the condition also moves it on by 0.05 s at each
        // look. A failed ASSERT leaves just this method, not the test that called it.
        ASSERT_TRUE(ZEQQueue::runMainUntil(
            [&] {
                ui::Testing::advance(0.05);
                return delegate->answers > 0;
            },
            20));
        ui::Testing::advance(0.5);
    }
};

} // namespace

TEST(UIImagePickerController, HandsOverThePictureTurnedByItsOrientation)
{
    PickStage stage;
    stage.pick("turned.jpg");
    EXPECT_EQ(stage.chooser.askedFolder, stage.album());
    ASSERT_TRUE(stage.delegate->picked);
    const ZEQImage& image = stage.delegate->picked->originalImage;
    // 40 x 20 as stored (blue left half, red right half); its tag asks for a quarter turn
    // clockwise, which brings the blue half to the top.
    ASSERT_EQ(image.pixelWidth(), 20);
    ASSERT_EQ(image.pixelHeight(), 40);
    // Limits rather than exact colours, because JPEG compression alters them slightly. The points
    // read are 15 rows away from the border between the halves at row 20.
    auto blue = [](std::uint32_t argb) { return (argb & 0xFF) > 180 && ((argb >> 16) & 0xFF) < 80; };
    auto red = [](std::uint32_t argb) { return ((argb >> 16) & 0xFF) > 180 && (argb & 0xFF) < 80; };
    EXPECT_TRUE(blue(image.pixel(10, 5))) << std::hex << image.pixel(10, 5);
    EXPECT_TRUE(red(image.pixel(10, 35))) << std::hex << image.pixel(10, 35);
    EXPECT_TRUE(stage.delegate->picked->editedImage.isNull());
    EXPECT_EQ(stage.stage.root->presentedViewController(), nullptr);
    EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());
}

TEST(UIImagePickerController, TheScreenBeneathStaysInSightWhileTheQuestionIsOpen)
{
    ZEQTest::TemporaryContainer container;
    ZEQScopedVirtualClock clock;
    UITestStage stage;
    stage.screen().setBackgroundColor(ZEQColor::fromRGBA255(255, 128, 0));
    std::function<void(std::optional<std::string>)> answer;
    // Keeps the reply instead of giving it, so the question stays open for as long as the test
    // needs.
    ui::ImagePickerController::setFileChooser([&answer](const std::string&, auto reply) { answer = std::move(reply); });
    auto delegate = std::make_shared<PickerDelegate>();
    auto picker = ui::ImagePickerController::make();
    picker->setDelegate(delegate);
    stage.root->presentViewController(picker, true);
    ui::Testing::advance(1);
    ASSERT_TRUE(answer) << "the question is open";
    EXPECT_NE(stage.screen().window(), nullptr) << "the screen beneath stays in the window";

    // Dimmed, not gone: the screen's orange under the picker's sheet.
    ZEQImage picture = ui::Testing::renderScreen(1);
    const std::uint32_t middle = picture.pixel(picture.pixelWidth() / 2, picture.pixelHeight() / 2);
    // The background is (255, 128, 0). Dimmed by half it would still give about 127 and 64, above
    // these limits, whereas a black screen would fail.
    EXPECT_GT((middle >> 16) & 0xFF, 120u) << std::hex << middle;
    EXPECT_GT((middle >> 8) & 0xFF, 50u) << std::hex << middle;

    answer(std::nullopt);
    ASSERT_TRUE(ZEQQueue::runMainUntil([&] { return delegate->cancels == 1; }, 5));
    EXPECT_EQ(stage.root->presentedViewController(), nullptr);
    EXPECT_NE(stage.screen().window(), nullptr);
    // The chooser refers to the local variable answer, so it must be gone before that is.
    ui::ImagePickerController::setFileChooser({});
}

TEST(UIImagePickerController, RefusesFilesThatAreNoUsablePictureWithAClearMessage)
{
    struct Case {
        const char* file;
        const char* says;
    };
    const Case cases[] = {
        {"notes.jpg", "is not a photo"},
        {"cut.jpg", "damaged or incomplete"},
        // Cut inside its pixel data: the decoder itself finds it incomplete.
        {"cut.png", "damaged or incomplete"},
        {"huge.png", "too large"},
    };
    // Decoded whole, and at a size to fill that makes the reader scale every fixture down.
    for (const std::optional<ZEQSize>& fill : {std::optional<ZEQSize>(), std::optional<ZEQSize>(ZEQSize{0, 16})}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.file) + (fill ? ", decoded to fill" : ", decoded whole"));
            // A fresh stage for each case, so that the single alert expected below is this file's
            // own.
            PickStage stage;
            stage.picker->setPictureSizeToFill(fill);
            // Captures from before the pick, as the log must not contain the album's folder
            // either.
            ZEQTest::LogCapture log;
            stage.pick(c.file);
            EXPECT_FALSE(stage.delegate->picked);
            EXPECT_EQ(stage.delegate->cancels, 1);
            auto alerts = ui::AlertView::visibleAlerts();
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_NE(alerts[0]->message().find(c.file), std::string::npos) << alerts[0]->message();
            EXPECT_NE(alerts[0]->message().find(c.says), std::string::npos) << alerts[0]->message();
            EXPECT_EQ(alerts[0]->message().find(stage.album()), std::string::npos) << "the folder is not shown";
            for (const auto& line : log.lines())
                EXPECT_EQ(line.find(stage.album()), std::string::npos) << line;
        }
    }
}

TEST(UIImagePickerController, CancellingTellsTheDelegate)
{
    PickStage stage;
    stage.pick(std::nullopt);
    EXPECT_EQ(stage.delegate->cancels, 1);
    EXPECT_FALSE(stage.delegate->picked);
    EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());
}
