/*
 * Checks the card paper's controller in two ways. Some tests call its text field delegate method
 * directly and then read the field, so both the returned answer and any text the controller wrote
 * itself are visible. Others put the controller on a stage, start the editing and press keys, so
 * that the caret and the pasteboard take part too. Each test opens a temporary container before it
 * makes the controller.
 */
#include "UIImageView.h"
#include "UIPasteboard.h"
#include "UITesting.h"
#include "UIStage.h"
#include "UITextField.h"
#include "ZEQCard.h"
#include "ZEQCardViewController.h"
#include "ZEQTestSupport.h"

#include <gtest/gtest.h>

namespace {
// Joins whole strings because std::string's fill constructor repeats a single byte only. Repeating
// the two-byte letter 45 times gives 90 bytes but 45 characters, which is the difference the limit
// test needs.
std::string repeated(const std::string& text, int times)
{
    std::string result;
    for (int i = 0; i < times; ++i)
        result += text;
    return result;
}
} // namespace

TEST(ZEQCardViewController, TheTermFieldKeepsOneLineOfAtMostFortyCharacters)
{
    ZEQTest::TemporaryContainer container;
    struct Case {
        const char* name;
        std::string before;
        ui::TextRange range;
        std::string replacement;
        bool accepted;
        std::string after; // the field's text when the change was refused and replaced
    };
    const std::string forty(40, 'a');
    // Line breaks go before the characters are counted: 30 y's, a break and 30 z's keep all the
    // y's and ten z's, since the break uses up none of the forty places.
    const Case cases[] = {
        {"typing", "Ca", {2, 0}, "t", true, "Ca"},
        {"the forty-first character", forty, {40, 0}, "b", false, forty},
        {"a pasted line", "", {0, 0}, "Big\nred\r\nbus", false, "Bigredbus"},
        {"a long paste", "Go ", {3, 0}, std::string(50, 'x'), false, "Go " + std::string(37, 'x')},
        {"a long paste with a break",
         "",
         {0, 0},
         std::string(30, 'y') + "\n" + std::string(30, 'z'),
         false,
         std::string(30, 'y') + std::string(10, 'z')},
        {"letters of two bytes count once", "", {0, 0}, repeated("\xC3\xA9", 45), false, repeated("\xC3\xA9", 40)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto paper = ZEQCardViewController::make();
        auto& field = paper->cardTermTextField();
        field.setText(c.before);
        // The delegate is called directly, so nothing inserts the text after it says yes: the
        // typing row stays "Ca", not "Cat". On a refusal the delegate has written what fits, so
        // "Go " leaves room for 37 of the 50 x's.
        EXPECT_EQ(paper->textFieldShouldChangeCharactersInRange(field, c.range, c.replacement), c.accepted);
        EXPECT_EQ(field.text(), c.after);
    }
}

TEST(ZEQCardViewController, AReturnAloneEndsEditingAndKeepsTheTerm)
{
    ZEQTest::TemporaryContainer container;
    auto paper = ZEQCardViewController::make();
    ui::Testing::Stage stage(paper);
    auto& field = paper->cardTermTextField();
    field.setText("Owl");
    paper->editCardTerm();
    ASSERT_TRUE(field.isFirstResponder());
    // A line feed with nothing around it stands for the return key. It is refused like any break,
    // but it also ends the editing.
    EXPECT_FALSE(paper->textFieldShouldChangeCharactersInRange(field, {3, 0}, "\n"));
    EXPECT_FALSE(field.isFirstResponder());
    EXPECT_EQ(field.text(), "Owl");
}

TEST(ZEQCardViewController, TheCardsTermAndImageAreShownAndTheCompletionComesLater)
{
    ZEQTest::TemporaryContainer container;
    auto card = ZEQCard::cardWithImageURL(std::nullopt, "Stored\nterm", "c00", ZEQDeckTypeCustom);
    auto paper = ZEQCardViewController::make();
    bool called = false;
    // The block writes to a local variable by reference, so the test has to wait for it before it
    // returns.
    paper->configureWithCard(card, ZEQImage::make(20, 20, 1.0, 0xFF112233), [&](std::optional<ZEQError> error) {
        EXPECT_FALSE(error);
        called = true;
    });
    EXPECT_FALSE(called) << "never before the call has returned";
    EXPECT_EQ(paper->cardTermTextField().text(), "Stored\nterm") << "stored terms are shown unchanged";
    ZEQ_WAIT_UNTIL(called);
    EXPECT_EQ(paper->cardImageView().image().pixelWidth(), 20);
    EXPECT_FALSE(paper->stopEditingCardTerm()) << "nothing was being edited";
}

TEST(ZEQCardViewController, KeysThatWouldPassTheLimitTakeOnlyWhatFitsAndNeverCutTheTerm)
{
    ZEQTest::TemporaryContainer container;
    const std::string full = "Abcdefghij" + std::string(29, '-') + "Z"; // 40 letters, the last one "Z"
    struct Case {
        const char* name;
        std::string before;
        std::size_t caret;
        std::string pasted; // empty: the key "x" is typed
        std::string after;
        std::size_t caretAfter;
    };
    // Cutting one letter off the full term leaves 39, so a typed "x" still fits and moves the
    // caret from 9 to 10. Cutting two leaves 38, so of "KLM" only "KL" goes in and the tail stays
    // whole.
    const Case cases[] = {
        {"typed at the start of a full term", full, 0, "", full, 0},
        {"typed in the middle of a full term", full, 10, "", full, 10},
        {"typed in the middle of a term of 39", full.substr(1), 9, "", full.substr(1, 9) + "x" + full.substr(10), 10},
        {"pasted at the start with room for two", full.substr(2), 0, "KLM", "KL" + full.substr(2), 2},
        {"pasted into a full term", full, 5, "KLM", full, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto paper = ZEQCardViewController::make();
        ui::Testing::Stage stage(paper);
        auto& field = paper->cardTermTextField();
        field.setText(c.before);
        paper->editCardTerm();
        ASSERT_TRUE(field.isFirstResponder());
        // Set last, so that neither setText nor the start of the editing decides where the key
        // lands.
        field.setSelectedRange({c.caret, 0});
        if (c.pasted.empty()) {
            ui::Testing::pressKey(ui::Key::Other, "x");
        } else {
            ui::Pasteboard::general().setString(c.pasted);
            ui::Testing::pressKey(ui::Key::Paste);
        }
        EXPECT_EQ(field.text(), c.after);
        EXPECT_EQ(field.selectedRange().location, c.caretAfter);
        EXPECT_EQ(field.selectedRange().length, 0u);
    }
}
