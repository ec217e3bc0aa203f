/*
 * Checks the life of an editing session in a text field: who may begin and end it, what the
 * delegate is asked on the way, and which keyboard notices follow. Most tests share a stage with
 * two fields, so that focus can move between them, and read the order of events from lists of
 * strings. The keyboard test runs on a virtual clock, because some notices come only after an
 * animation. The last test needs no stage and checks the UTF-8 helpers for counting and replacing
 * characters.
 */
#include "UIKeyboard.h"
#include "UITesting.h"
#include "UITextField.h"
#include "UIViewController.h"
#include "UIWindow.h"
#include "UITestStage.h"
#include "ZEQClock.h"
#include "ZEQNotificationCenter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ui;

namespace {

struct Stage : UITestStage {
    std::shared_ptr<TextField> first = std::make_shared<TextField>(Rect{20, 100, 280, 40});
    std::shared_ptr<TextField> second = std::make_shared<TextField>(Rect{20, 200, 280, 40});
    Stage()
    {
        screen().addSubview(first);
        screen().addSubview(second);
    }
    // Forced, because a delegate may refuse to end. It runs while both fields are still on the
    // screen, so no editing is left over for the next test.
    ~Stage() { endEditing(screen(), true); }
};

// A delegate that records its calls and limits the text to a number of characters, as the card
// editor's term field does.
class Limiter : public TextFieldDelegate {
public:
    std::vector<std::string> calls;
    // Counted in characters, not bytes: "ü" uses up one of the five.
    std::size_t limit = 5;
    // When false, the field keeps the focus unless the editing is ended by force.
    bool mayEnd = true;
    bool textFieldShouldBeginEditing(TextField&) override
    {
        calls.push_back("shouldBegin");
        return true;
    }
    void textFieldDidBeginEditing(TextField&) override { calls.push_back("didBegin"); }
    bool textFieldShouldEndEditing(TextField&) override
    {
        calls.push_back("shouldEnd");
        return mayEnd;
    }
    void textFieldDidEndEditing(TextField& field) override { calls.push_back("didEnd " + field.text()); }
    bool textFieldShouldChangeCharactersInRange(TextField& field, TextRange range, const std::string& replacement) override
    {
        calls.push_back("change " + std::to_string(range.location) + "+" + std::to_string(range.length) + " '" + replacement + "'");
        // Works out the length the text would have after the change. With "Wü " in the field,
        // "rfel" gives 3 + 4 - 0 = 7 and is refused, while "rf" gives 5 and just fits.
        return characterCount(field.text()) + characterCount(replacement) - range.length <= limit;
    }
    bool textFieldShouldReturn(TextField& field) override
    {
        calls.push_back("return");
        // Ending the editing from here calls back into this delegate, so "shouldEnd" and "didEnd"
        // follow "return" in the list.
        field.resignFirstResponder();
        return false;
    }
};

// Records the keyboard notices.
struct KeyboardLog {
    std::vector<std::string> names;
    std::vector<ZEQObserverToken> tokens;
    KeyboardLog()
    {
        for (const char* name :
             {KeyboardWillShowNotification, KeyboardDidShowNotification, KeyboardWillHideNotification, KeyboardDidHideNotification}) {
            // The handler holds a pointer to this log, so the log must stay where it was built and
            // not be copied or moved.
            tokens.push_back(ZEQNotificationCenter::defaultCenter().addObserverForName(name, nullptr, [this](const ZEQNotification& note) {
                names.push_back(note.name.substr(10)); // without "UIKeyboard"
                // Checked for each notice, hiding ones included: all carry an end frame and the
                // animation's length.
                EXPECT_TRUE(note.value<Rect>(KeyboardFrameEndUserInfoKey));
                EXPECT_EQ(*note.value<double>(KeyboardAnimationDurationUserInfoKey), 0.25);
            }));
        }
    }
};

using Names = std::vector<std::string>;

} // namespace

TEST(UITextField, ClickStartsEditingAndTypingAsksTheDelegate)
{
    Stage stage;
    auto limiter = std::make_shared<Limiter>();
    stage.first->setDelegate(limiter);
    stage.first->setPlaceholder("Name");
    Testing::tap(*stage.first);
    ASSERT_TRUE(stage.first->isFirstResponder());
    EXPECT_TRUE(stage.first->isEditing());
    Testing::pressKey(Key::Other, "Wü");
    Testing::pressKey(Key::Space, " ");
    Testing::pressKey(Key::Other, "rfel"); // would make 7 characters: refused
    Testing::pressKey(Key::Other, "rf");
    Testing::pressKey(Key::Backspace);
    Testing::pressKey(Key::Other, "\t"); // a control character types nothing
    // Backspace took the "f" at position 4, which leaves four characters. The refused "rfel" left
    // no trace in the text, though it is in the list below.
    EXPECT_EQ(stage.first->text(), "Wü r");
    EXPECT_EQ(limiter->calls, (Names{"shouldBegin", "didBegin", "change 0+0 'Wü'", "change 2+0 ' '", "change 3+0 'rfel'", "change 3+0 'rf'",
                                     "change 4+1 ''"}));
    Testing::pressKey(Key::Return);
    EXPECT_FALSE(stage.first->isFirstResponder());
    EXPECT_EQ(limiter->calls.back(), "didEnd Wü r");
    // Third from the end, as "shouldEnd" and "didEnd" come after it.
    EXPECT_EQ(limiter->calls[limiter->calls.size() - 3], "return");
    Testing::pressKey(Key::Other, "x");
    EXPECT_EQ(stage.first->text(), "Wü r") << "no longer editing";
}

TEST(UITextField, EndingTheEditingAsksUnlessForcedAndDisabledFieldsStayOut)
{
    Stage stage;
    auto limiter = std::make_shared<Limiter>();
    limiter->mayEnd = false;
    stage.first->setDelegate(limiter);
    ASSERT_TRUE(stage.first->becomeFirstResponder());
    // The second field can start only when the first one ends, so the first field's delegate
    // decides over both.
    EXPECT_FALSE(stage.second->becomeFirstResponder()) << "the first field refuses to give up";
    EXPECT_FALSE(endEditing(stage.screen(), false));
    EXPECT_TRUE(stage.first->isFirstResponder());
    // Force overrides the delegate's refusal, yet the delegate still hears that the editing ended,
    // here with an empty text.
    EXPECT_TRUE(endEditing(stage.screen(), true));
    EXPECT_FALSE(stage.first->isFirstResponder());
    EXPECT_EQ(limiter->calls.back(), "didEnd ");

    stage.second->setEnabled(false);
    Testing::tap(*stage.second);
    EXPECT_FALSE(stage.second->isFirstResponder());
    auto loose = std::make_shared<TextField>(Rect{0, 0, 100, 30});
    EXPECT_FALSE(loose->becomeFirstResponder()) << "not in a window";
}

TEST(UITextField, KeyboardNoticesFollowTheEditingOfAnyTextField)
{
    // Lets the test step through the animation's 0.25 seconds without waiting for them. Each step
    // of 0.3 is long enough to finish one.
    ZEQScopedVirtualClock clock;
    // Notices still on their way from earlier editing arrive before the log listens.
    Testing::advance(0.3);
    ASSERT_FALSE(Keyboard::isShown());
    Stage stage;
    KeyboardLog log;
    stage.first->becomeFirstResponder();
    // The first notice and the shown state come at once, the second notice only when the animation
    // is over.
    EXPECT_EQ(log.names, (Names{"WillShowNotification"}));
    EXPECT_TRUE(Keyboard::isShown());
    Testing::advance(0.3);
    EXPECT_EQ(log.names, (Names{"WillShowNotification", "DidShowNotification"}));

    // Focus moving to another field keeps the keyboard up.
    Testing::tap(*stage.second);
    ASSERT_TRUE(stage.second->isFirstResponder());
    Testing::advance(0.3);
    // Still the two names from before: moving the focus posts neither a hide nor a second show.
    EXPECT_EQ(log.names.size(), 2u);

    stage.second->resignFirstResponder();
    // Shorter than the animation, so the hiding has begun but its "did" notice must still be
    // missing.
    Testing::advance(0.1);
    EXPECT_EQ(log.names.back(), "WillHideNotification");
    EXPECT_FALSE(Keyboard::isShown());
    Testing::advance(0.3);
    EXPECT_EQ(log.names.back(), "DidHideNotification");

    // A field that goes away while editing takes the keyboard with it.
    stage.first->becomeFirstResponder();
    // No time passes between the start and the removal, so the keyboard never finishes showing:
    // the second round has no "DidShowNotification".
    stage.first->removeFromSuperview();
    Testing::advance(0.3);
    EXPECT_EQ(log.names, (Names{"WillShowNotification", "DidShowNotification", "WillHideNotification", "DidHideNotification",
                                "WillShowNotification", "WillHideNotification", "DidHideNotification"}));
}

TEST(UITextField, CharacterCountsAndReplacementsWorkOnUtf8)
{
    struct Case {
        const char* name;
        std::string text;
        TextRange range;
        std::string replacement;
        std::string expected;
    };
    // Ranges count characters, so the bytes must be found first. In "aüb", character 1 covers two
    // bytes, and in "x€" three; cutting by bytes would leave broken text. The last case asks for
    // ten characters where one is left, and only that one is replaced.
    const Case cases[] = {
        {"append", "ab", {2, 0}, "c", "abc"},
        {"replace a two-byte character", "aüb", {1, 1}, "u", "aub"},
        {"delete the last of a three-byte character", "x€", {1, 1}, "", "x"},
        {"range beyond the end is clipped", "ab", {1, 10}, "!", "a!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(replacingCharacters(c.text, c.range, c.replacement), c.expected);
    }
    // One, two and three bytes long, so counting bytes would give 6.
    EXPECT_EQ(characterCount("Wü€"), 3u);
}
