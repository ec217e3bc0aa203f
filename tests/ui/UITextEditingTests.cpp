/*
 * Sends keys, clicks, pastes and input method text to text fields and text views, and checks the
 * text, the selection and what the delegate was asked. Tables of key sequences run through one
 * shared template, while tests of the mouse, scrolling and composition set up their own editor. A
 * recording delegate writes each request as a short string, so a whole exchange can be compared in
 * one list. The editor must be first responder before keys reach it, and it gives that up before
 * its stage goes.
 */
#include "UIPasteboard.h"
#include "UITesting.h"
#include "UITextField.h"
#include "UITextView.h"
#include "UITestStage.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace ui;

namespace {

using Calls = std::vector<std::string>;

// Gives location, length and quoted replacement: replacing five characters from 6 with "there"
// reads "6+5 'there'", and a deletion has empty quotes. The expected lists in the tables depend on
// this exact form.
std::string describe(TextRange range, const std::string& replacement)
{
    return std::to_string(range.location) + "+" + std::to_string(range.length) + " '" + replacement + "'";
}

class FieldRecorder : public TextFieldDelegate {
public:
    Calls changes;
    // Empty by default, and an empty optional equals no string, so nothing is refused until a test
    // sets it.
    std::optional<std::string> refused; // a replacement this delegate refuses
    bool textFieldShouldChangeCharactersInRange(TextField&, TextRange range, const std::string& replacement) override
    {
        // Recorded before the answer is given, so a refused change shows up in the list too.
        changes.push_back(describe(range, replacement));
        return replacement != refused;
    }
};

class ViewRecorder : public TextViewDelegate {
public:
    Calls changes;
    bool textViewShouldChangeTextInRange(TextView&, TextRange range, const std::string& replacement) override
    {
        changes.push_back(describe(range, replacement));
        return true;
    }
};

// A text field on screen whose delegate records what it is asked.
struct FieldStage : UITestStage {
    std::shared_ptr<TextField> field;
    // Held here as well as given to the field, so that a test can read the changes and set the
    // refusal.
    std::shared_ptr<FieldRecorder> recorder = std::make_shared<FieldRecorder>();
    explicit FieldStage(Rect frame = {20, 100, 280, 40})
        : field(std::make_shared<TextField>(frame))
    {
        screen().addSubview(field);
        field->setDelegate(recorder);
    }
    // The body runs before the members and the window are destroyed, so the field stops editing
    // while it is still on screen. This also covers a test that leaves early at a failed ASSERT.
    ~FieldStage() { field->resignFirstResponder(); }
};

// One key press. The defaults let a table write {Key::Home} for a plain key, with no text and no
// modifier.
struct Press {
    Key key = Key::Other;
    std::string text = {};
    unsigned modifiers = ModifierNone;
};

// Text typed in one press, however many characters it has: the delegate is asked once for all of
// them.
Press type(std::string text)
{
    return {Key::Other, std::move(text)};
}

Press shift(Key key)
{
    return {key, {}, ModifierShift};
}

// One row of a table: what to start from, what to press and what must be left at the end. The
// clipboard comes last and has a default, so rows that don't need it leave it out.
struct EditCase {
    const char* name;
    std::string start; // editing begins with the caret at its end
    std::vector<Press> presses;
    std::string text;
    TextRange selection;
    Calls changes;              // what the delegate was asked, in order
    std::string clipboard = {}; // on the clipboard before the presses, when not empty
};

// Each case in a fresh editor of the kind (a text field or a text view) with a delegate that
// records what it is asked.
template <typename Editor, typename Recorder>
void runEditCases(const std::vector<EditCase>& cases, Rect frame)
{
    for (const auto& c : cases) {
        // Adds the case's name to a failure message, since all the cases share the same lines
        // here.
        SCOPED_TRACE(c.name);
        UITestStage stage;
        auto editor = std::make_shared<Editor>(frame);
        stage.screen().addSubview(editor);
        auto recorder = std::make_shared<Recorder>();
        // Set before the starting text, which checks as well that setText asks the delegate
        // nothing: no expected list mentions the start.
        editor->setDelegate(recorder);
        // With no clipboard given, the pasteboard keeps what earlier cases left, so a row that
        // pastes must either set it or cut or copy first.
        if (!c.clipboard.empty())
            Pasteboard::general().setString(c.clipboard);
        editor->setText(c.start);
        // A failed ASSERT returns from this function, so the remaining cases of the table are
        // skipped as well.
        ASSERT_TRUE(editor->becomeFirstResponder());
        for (const Press& press : c.presses)
            Testing::pressKey(press.key, press.text, press.modifiers);
        EXPECT_EQ(editor->text(), c.text);
        EXPECT_EQ(editor->selectedRange(), c.selection);
        EXPECT_EQ(recorder->changes, c.changes);
        editor->resignFirstResponder();
    }
}

} // namespace

TEST(UITextEditing, KeySequencesInATextField)
{
    // Ranges count code points, while the caret and the deletions move over whole visible
    // characters. The accented "e" is two code points, so Backspace asks for "3+2"; the thumb and
    // its skin tone are also two, which gives "2+2".
    const std::string accented = "cafe\u0301";          // "e" and a combining acute accent
    const std::string thumb = "ok\U0001F44D\U0001F3FD"; // a thumb with a skin tone
    // Positions can be followed by hand. In the arrow case, the caret starts at 6, steps over "!"
    // to 5 and over the accented letter to 3, where "x" goes in. In the cut case, the text is
    // emptied, then pasted at 0 and at 7, leaving the caret at 14. The line feed case shows that
    // the delegate sees the space, not the line feed.
    const std::vector<EditCase> cases = {
        {"typing in the middle", "Hllo", {{Key::Home}, {Key::Right}, type("e")}, "Hello", {2, 0}, {"1+0 'e'"}},
        {"shift and arrows select, typing replaces the selection",
         "Hello world",
         {shift(Key::Left), shift(Key::Left), shift(Key::Left), shift(Key::Left), shift(Key::Left), type("there")},
         "Hello there",
         {11, 0},
         {"6+5 'there'"}},
        {"an arrow without shift leaves the selection at its side",
         "abcd",
         {{Key::SelectAll}, {Key::Left}, type("x")},
         "xabcd",
         {1, 0},
         {"0+0 'x'"}},
        {"shift and home select to the start; delete removes it",
         "abc",
         {{Key::Left}, shift(Key::Home), {Key::Delete}},
         "c",
         {0, 0},
         {"0+2 ''"}},
        {"backspace takes an accented letter whole", accented, {{Key::Backspace}}, "caf", {3, 0}, {"3+2 ''"}},
        {"backspace takes an emoji with its skin tone whole", thumb, {{Key::Backspace}}, "ok", {2, 0}, {"2+2 ''"}},
        {"arrows step over an accented letter",
         accented + "!",
         {{Key::Left}, {Key::Left}, type("x")},
         "cafx" + std::string("e\u0301") + "!",
         {4, 0},
         {"3+0 'x'"}},
        {"delete takes the emoji after the caret", "\U0001F44D\U0001F3FD!", {{Key::Home}, {Key::Delete}}, "!", {0, 0}, {"0+2 ''"}},
        {"backspace at the start asks nothing", "ab", {{Key::Home}, {Key::Backspace}}, "ab", {0, 0}, {}},
        {"cut and paste twice",
         "one two",
         {{Key::SelectAll}, {Key::Cut}, {Key::Paste}, {Key::Paste}},
         "one twoone two",
         {14, 0},
         {"0+7 ''", "0+0 'one two'", "7+0 'one two'"}},
        {"copy a selection and paste it at the start",
         "ab",
         {shift(Key::Left), {Key::Copy}, {Key::Home}, {Key::Paste}},
         "bab",
         {1, 0},
         {"0+0 'b'"}},
        {"a pasted line feed becomes a space in one line",
         "say ",
         {{Key::Paste}},
         "say two lines",
         {13, 0},
         {"4+0 'two lines'"},
         "two\nlines"},
        {"end after home", "abc", {{Key::Home}, {Key::End}, type("!")}, "abc!", {4, 0}, {"3+0 '!'"}},
    };
    runEditCases<TextField, FieldRecorder>(cases, {20, 100, 280, 40});
}

TEST(UITextEditing, KeySequencesInATextView)
{
    // A line feed counts as one position. In the first case, the caret starts at 7, column 3 of
    // the second line, and Up takes it to 3, the same column of the first. In the shift case, Down
    // from 0 selects "one" and its line feed, so the range is "0+4". The last case pastes a
    // carriage return and line feed, which arrive as one line feed: 3 + 1 + 5 leaves the caret at
    // 9.
    const std::vector<EditCase> cases = {
        {"up keeps the column", "abc\nabc", {{Key::Up}, type("X")}, "abcX\nabc", {4, 0}, {"3+0 'X'"}},
        {"home goes to the start of the caret's line", "abc\ndef", {{Key::Home}, type(">")}, "abc\n>def", {5, 0}, {"4+0 '>'"}},
        {"down from the first line", "abc\nabc", {{Key::Home}, {Key::Up}, {Key::Down}, type("x")}, "abc\nxabc", {5, 0}, {"4+0 'x'"}},
        {"return splits a line", "ab", {{Key::Left}, {Key::Return}}, "a\nb", {2, 0}, {"1+0 '\n'"}},
        {"shift and down select to the next line",
         "one\ntwo",
         {{Key::Up}, {Key::Home}, shift(Key::Down), {Key::Backspace}},
         "two",
         {0, 0},
         {"0+4 ''"}},
        {"a pasted line feed stays", "", {{Key::Paste}}, "two\nlines", {9, 0}, {"0+0 'two\nlines'"}, "two\r\nlines"},
    };
    runEditCases<TextView, ViewRecorder>(cases, {20, 100, 280, 200});
}

TEST(UITextEditing, ARefusedPasteChangesNothing)
{
    FieldStage stage;
    auto& field = stage.field;
    auto& recorder = stage.recorder;
    // The delegate is asked about the text as it would go in, so the refusal names the form with a
    // space, not the line feed put on the pasteboard below.
    recorder->refused = "a b";
    field->setText("x");
    ASSERT_TRUE(field->becomeFirstResponder());
    Pasteboard::general().setString("a\nb");
    Testing::pressKey(Key::Paste);
    EXPECT_EQ(field->text(), "x");
    // The caret must stay behind the "x" too: a refusal leaves the selection as it was.
    EXPECT_EQ(field->selectedRange(), (TextRange{1, 0}));
    EXPECT_EQ(recorder->changes, (Calls{"1+0 'a b'"}));
    field->resignFirstResponder();
}

TEST(UITextEditing, ClicksPlaceTheCaretAndTheMouseSelects)
{
    FieldStage stage;
    auto& field = stage.field;
    field->setText("Hello world");
    // The text starts 4 points in; "Hello" ends where its width does.
    const double inset = 4;
    const double hello = field->font().sizeOfText("Hello").width;
    const double all = field->font().sizeOfText("Hello world").width;
    // Half the field's height of 40, so that the clicks land on the line of text.
    const double middle = 20;

    // One point past the end of "Hello" is nearest to the boundary at 5, before the space.
    Testing::tap(*field, {inset + hello + 1, middle});
    ASSERT_TRUE(field->isEditing());
    EXPECT_EQ(field->selectedRange(), (TextRange{5, 0})) << "the click that starts the editing places the caret";
    Testing::tap(*field, {inset + 1, middle});
    EXPECT_EQ(field->selectedRange(), (TextRange{0, 0}));
    // This call takes the window and a point in its coordinates, so the field's point is converted
    // first. The caret left at 0 is the fixed end of the selection.
    Testing::click(*stage.window, field->convertPoint({inset + hello + 1, middle}, nullptr), ModifierShift);
    EXPECT_EQ(field->selectedRange(), (TextRange{0, 5})) << "shift and a click extend the selection";
    // The drag ends 20 points beyond the text, which counts as its end at 11: from 5, that selects
    // 6 characters.
    Testing::drag(*field, {inset + hello + 1, middle}, {inset + all + 20, middle});
    EXPECT_EQ(field->selectedRange(), (TextRange{5, 6})) << "a drag selects";
    // Typing replaces the dragged selection " world".
    Testing::pressKey(Key::Other, "!");
    EXPECT_EQ(field->text(), "Hello!");

    field->setText("Hello world");
    // A press and a release at the same point make a click, not a drag, so the selection is empty.
    Testing::press(*field, {inset + 2, middle});
    Testing::release(*field, {inset + 2, middle});
    EXPECT_EQ(field->selectedRange(), (TextRange{0, 0}));
    field->resignFirstResponder();
}

TEST(UITextEditing, DoubleClickSelectsAWordInATextView)
{
    UITestStage stage;
    auto textView = std::make_shared<TextView>(Rect{20, 100, 280, 200});
    stage.screen().addSubview(textView);
    textView->setText("one two three");
    ASSERT_TRUE(textView->becomeFirstResponder());
    // Lay out before working out points, so that the clicks meet the text where it is drawn.
    textView->layoutIfNeeded();
    const EdgeInsets inset = textView->textContainerInset();
    // The middle of the word: six characters in, between "w" and "o". A single click puts the
    // caret there, and a double click widens to "two", from 4 with length 3.
    const double x = inset.left + textView->font().sizeOfText("one tw").width;
    const double y = inset.top + textView->font().lineHeight() / 2;
    Testing::tap(*textView, {x, y});
    EXPECT_EQ(textView->selectedRange(), (TextRange{6, 0}));
    Testing::doubleTap(*textView, {x, y});
    EXPECT_EQ(textView->selectedRange(), (TextRange{4, 3}));
    Testing::pressKey(Key::Other, "2");
    EXPECT_EQ(textView->text(), "one 2 three");

    // While editing, a drag selects instead of scrolling text that could scroll.
    textView->setText("one 2 three\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14");
    textView->setSelectedRange({0, 0});
    textView->layoutIfNeeded();
    ASSERT_TRUE(textView->canScrollVertically());
    ASSERT_EQ(textView->contentOffset().y, 0);
    const double lineHeight = textView->font().lineHeight();
    // Ends one line down and to the right of the short "4", so the selection runs to that line's
    // end: 11 characters, a line feed and the "4" make 13.
    Testing::drag(*textView, {inset.left + 1, y}, {inset.left + 40, y + lineHeight});
    EXPECT_EQ(textView->selectedRange(), (TextRange{0, 13})) << "to the end of the second line";
    EXPECT_EQ(textView->contentOffset().y, 0);
    textView->resignFirstResponder();
}

TEST(UITextEditing, AFieldScrollsToKeepTheCaretInView)
{
    FieldStage stage({20, 100, 80, 40});
    auto& field = stage.field;
    ASSERT_TRUE(field->becomeFirstResponder());
    const std::string longText = "a text far wider than the little field";
    Testing::pressKey(Key::Other, longText);
    field->layoutIfNeeded();
    Rect caret = field->caretRect();
    // In a field 80 points wide, the caret must be visible but in the right half, so the text has
    // scrolled no further than it needs to.
    EXPECT_GT(caret.minX(), 40);
    EXPECT_LE(caret.maxX(), 80);
    Testing::pressKey(Key::Home);
    field->layoutIfNeeded();
    // Read again after the layout, since the earlier rectangle belongs to the old scroll position.
    caret = field->caretRect();
    EXPECT_GE(caret.minX(), 0);
    EXPECT_LE(caret.minX(), 6);
    for (int i = 0; i < 12; ++i)
        Testing::pressKey(Key::Right);
    field->layoutIfNeeded();
    EXPECT_LE(field->caretRect().maxX(), 80) << "still in view after walking right";
    field->resignFirstResponder();
}

TEST(UITextEditing, InputMethodsComposeAtTheCaretAndCommitThroughTheDelegate)
{
    FieldStage stage;
    auto& field = stage.field;
    auto& recorder = stage.recorder;
    field->setText("ab");
    ASSERT_TRUE(field->becomeFirstResponder());
    Testing::pressKey(Key::Left);
    // Taken once the caret has moved, so that the later difference is not the caret's step to the
    // left.
    const ZEQImage before = Testing::renderScreen(1);

    // A dead key's accent waits as a composition, shown but not yet in the text.
    Testing::inputMethod("\u00B4");
    EXPECT_EQ(field->markedText(), "\u00B4");
    EXPECT_EQ(field->text(), "ab");
    EXPECT_GT(Testing::compare(before, Testing::renderScreen(1), 8).differingFraction, 0) << "the composition is shown";
    // An empty composition with a second string commits that string: it goes in at 1, where the
    // caret waited, and the caret ends behind it at 2.
    Testing::inputMethod("", "\u00E9");
    EXPECT_EQ(field->text(), "a\u00E9b");
    EXPECT_EQ(field->markedText(), "");
    EXPECT_EQ(field->selectedRange(), (TextRange{2, 0}));

    // Asian input: syllables compose, then the chosen word replaces them.
    Testing::inputMethod("\u306B\u307B");
    EXPECT_EQ(field->text(), "a\u00E9b");
    Testing::inputMethod("", "\u65E5\u672C");
    EXPECT_EQ(field->text(), "a\u00E9\u65E5\u672Cb");

    // An input method that replaces the letter before the caret.
    Testing::inputMethod("", "\u00FC", -1, 1);
    EXPECT_EQ(field->text(), "a\u00E9\u65E5\u00FCb");
    // Three commits, three questions: the two compositions were never put to the delegate.
    EXPECT_EQ(recorder->changes, (Calls{"1+0 '\u00E9'", "2+0 '\u65E5\u672C'", "3+1 '\u00FC'"}));
    field->resignFirstResponder();
}
