/*
 * Drives a text view with taps and key presses on a stage and checks the text, the content height,
 * the first responder state and the keyboard notices that follow. A recording delegate turns its
 * calls into strings, so one comparison covers both which calls came and in what order. The
 * keyboard test runs on a virtual clock, because hiding is checked only after some time has
 * passed.
 */
#include "UIKeyboard.h"
#include "UITesting.h"
#include "UITextView.h"
#include "UIViewController.h"
#include "UIWindow.h"
#include "UITestStage.h"
#include "ZEQClock.h"
#include "ZEQNotificationCenter.h"

#include <gtest/gtest.h>

using namespace ui;

namespace {

class Recorder : public TextViewDelegate {
public:
    std::vector<std::string> calls;
    bool textViewShouldChangeTextInRange(TextView&, TextRange range, const std::string& replacement) override
    {
        // The question is logged before it is answered, so a refused change leaves an entry too.
        calls.push_back("change " + std::to_string(range.location) + " '" + replacement + "'");
        // Refusing one agreed text lets the test show that the view then keeps its text and sends
        // no didChange.
        return replacement != "!";
    }
    void textViewDidChange(TextView& view) override { calls.push_back("didChange " + view.text()); }
    void textViewDidBeginEditing(TextView&) override { calls.push_back("didBegin"); }
    void textViewDidEndEditing(TextView&) override { calls.push_back("didEnd"); }
};

} // namespace

TEST(UITextView, EditableTextTakesLinesAndGrowsItsContent)
{
    UITestStage stage;
    auto textView = std::make_shared<TextView>(Rect{20, 100, 280, 120});
    stage.screen().addSubview(textView);
    auto recorder = std::make_shared<Recorder>();
    textView->setDelegate(recorder);

    Testing::tap(*textView);
    ASSERT_TRUE(textView->isFirstResponder());
    Testing::pressKey(Key::Other, "one");
    Testing::pressKey(Key::Return);
    Testing::pressKey(Key::Other, "!");
    Testing::pressKey(Key::Other, "two");
    EXPECT_EQ(textView->text(), "one\ntwo");
    // "one" fills places 0 to 2 and the line break goes in at 3. The "!" is asked about at 4 and
    // refused, so "two" is asked about at 4 as well.
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"didBegin", "change 0 'one'", "didChange one", "change 3 '\n'", "didChange one\n",
                                                         "change 4 '!'", "change 4 'two'", "didChange one\ntwo"}));
    textView->layoutIfNeeded();
    const double twoLines = textView->contentSize().height;
    textView->setText("one\ntwo\nthree\nfour\nfive\nsix\nseven\neight\nnine");
    textView->layoutIfNeeded();
    // Nine lines against two make seven more line heights; the 1 taken off allows for rounding.
    EXPECT_GT(textView->contentSize().height, twoLines + 7 * textView->font().lineHeight() - 1);
    EXPECT_TRUE(textView->canScrollVertically());

    // A text view that is not editable shows its text but takes no typing.
    textView->setEditable(false);
    // Turning editing off while the view has the focus also takes the focus away and ends the
    // editing, which the delegate hears about.
    EXPECT_FALSE(textView->isFirstResponder());
    EXPECT_EQ(recorder->calls.back(), "didEnd");
    Testing::tap(*textView);
    EXPECT_FALSE(textView->isFirstResponder());
    textView->setSelectable(true);
    textView->setText("Description");
    textView->setSelectable(false);
    EXPECT_EQ(textView->text(), "Description");
}

TEST(UITextView, EditingBringsTheKeyboardNotices)
{
    ZEQScopedVirtualClock clock;
    Testing::advance(0.3); // notices still on their way from earlier editing
    ASSERT_FALSE(Keyboard::isShown());
    UITestStage stage;
    auto textView = std::make_shared<TextView>(Rect{20, 100, 280, 120});
    stage.screen().addSubview(textView);
    std::vector<std::string> names;
    // The callbacks write to names by reference. It is declared before the tokens and so is
    // destroyed after them.
    std::vector<ZEQObserverToken> tokens;
    for (const char* name : {KeyboardWillShowNotification, KeyboardWillHideNotification})
        tokens.push_back(ZEQNotificationCenter::defaultCenter().addObserverForName(
            name, nullptr, [&](const ZEQNotification& note) { names.push_back(note.name); }));

    Testing::tap(*textView);
    ASSERT_TRUE(textView->isFirstResponder());
    EXPECT_TRUE(Keyboard::isShown());
    // The show notice has come by the time the tap returns, with no clock step in between.
    EXPECT_EQ(names, (std::vector<std::string>{KeyboardWillShowNotification}));
    textView->resignFirstResponder();
    Testing::advance(0.3);
    EXPECT_FALSE(Keyboard::isShown());
    EXPECT_EQ(names, (std::vector<std::string>{KeyboardWillShowNotification, KeyboardWillHideNotification}));
}
