// Laying out text: lines that fit and cover the text in every script, caret places that the
// position under them gives back, and long texts drawn a few lines at a time.

#include "UILabel.h"
#include "UITestStage.h"
#include "UITesting.h"
#include "UITextView.h"
#include "private/UIQt.h"
#include "private/UIRendering.h"
#include "private/UITextLayout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

using namespace ui;

namespace {

struct LayoutCase {
    const char* name;
    std::string text;
    bool roundTrips; // every position is a caret stop and its place on a line of its own
};

// The first five cases have one UTF-16 unit for each caret stop and run left to right, so a
// position and its place match one to one. The other four hold characters outside the basic plane,
// combining marks, Arabic letters or a line separator, where that match can fail, so roundTrips is
// false for them.
std::vector<LayoutCase> layoutCases()
{
    // The 80 W's cannot fit into 60 or 140 points at size 17, so that case makes the breaker split
    // inside a word. The Chinese case has no spaces to break at.
    return {
        {"words", "The quick brown fox jumps over the lazy dog, twice over: the quick brown fox jumps again.", true},
        {"a word wider than a line", "Short " + std::string(80, 'W') + " short", true},
        {"leading and doubled spaces", "   two  spaces  between   words   ", true},
        {"hyphenated words", "well-known long-standing state-of-the-art ready-made", true},
        {"Chinese without spaces",
         "\u6211\u4eec\u4e00\u8d77\u53bb\u516c\u56ed\u6563\u6b65\u5427\u4eca\u5929\u5929\u6c14\u5f88\u597d\u6211\u4eec\u4e00\u8d77\u53bb\u516c\u56ed",
         true},
        {"emoji outside the basic plane", "Party \U0001F389 time \U0001F600\U0001F600\U0001F600 with friends \U0001F642 and cake", false},
        {"combining marks", "Cafe\u0301 na\u0131\u0308ve re\u0301sume\u0301 cre\u0300me bru\u0302le\u0301e", false},
        {"Arabic and Latin mixed",
         "Hello \u0645\u0631\u062d\u0628\u0627 \u0628\u0643\u0645 world \u0641\u064a \u0627\u0644\u0644\u0639\u0628\u0629 again", false},
        {"a line separator", std::string("first part\u2028second part"), false},
    };
}

// Breaks each sample at three widths and checks the ranges and the measured width of the lines.
// The offsets from, contentEnd and to index the QString, so they count UTF-16 units and not the
// bytes of the std::string.
TEST(UITextLayout, LinesFitTheWidthAndFollowEachOtherThroughTheText)
{
    const QFont font = detail::toQFont(Font::systemFont(17));
    for (const auto& c : layoutCases()) {
        SCOPED_TRACE(c.name);
        const QString text = QString::fromStdString(c.text);
        detail::TextMeasurer measurer(font, nullptr);
        // The narrow widths force breaks in the long samples. 1e9 is far wider than any sample, so
        // no line has to end there for lack of room.
        for (double width : {60.0, 140.0, 1e9}) {
            SCOPED_TRACE(width);
            const auto lines = detail::breakParagraph(text, measurer, width, true);
            // This has to stop the test, because front() and back() on an empty vector are
            // undefined.
            ASSERT_FALSE(lines.empty());
            // The first line starts at 0, the last ends at the end of the text, and further down
            // each line starts where the one before it ended. Together these leave no unit of the
            // text out and put none on two lines.
            EXPECT_EQ(lines.front().from, 0);
            EXPECT_EQ(lines.back().to, text.size());
            for (std::size_t i = 0; i < lines.size(); ++i) {
                const auto& line = lines[i];
                // A line owns the text up to to, but its width is measured only up to contentEnd,
                // as the comparison with the shaped text below shows. What lies between the two
                // belongs to the line without counting against the width.
                EXPECT_LE(line.from, line.contentEnd);
                EXPECT_LE(line.contentEnd, line.to);
                if (i > 0) {
                    EXPECT_EQ(line.from, lines[i - 1].to) << "line " << i;
                }
                if (i + 1 < lines.size()) {
                    EXPECT_LT(line.from, line.to) << "every line but the last holds text";
                }
                // Only a line of a single piece that cannot be broken may be wider.
                const bool single = line.contentEnd - line.from <= 2;
                // Two units are let through as well as one, since a surrogate pair or a letter
                // with one combining mark takes two. The 0.01 allows for rounding in the sum of
                // the widths.
                if (!single) {
                    EXPECT_LE(line.width, width + 0.01) << "line " << i;
                }
                // The measured width is the shaped width, give or take kerning.
                const double shaped = measurer.metrics().horizontalAdvance(text.mid(line.from, line.contentEnd - line.from));
                // The allowance is 2 percent but at least one point: a line shaped at 30 points
                // may differ by 1, one shaped at 140 by 2.8.
                EXPECT_NEAR(line.width, shaped, std::max(1.0, shaped * 0.02)) << "line " << i;
            }
        }
    }
}

// Walks through the caret positions of each sample, asks for the caret rectangle and feeds a point
// on it back through positionAt. Centred text is tried too, because there the lines start at
// different distances from the left edge.
TEST(UITextLayout, EachCaretPlaceGivesItsPositionBack)
{
    for (const auto& c : layoutCases()) {
        SCOPED_TRACE(c.name);
        for (auto alignment : {TextAlignment::Left, TextAlignment::Center}) {
            const detail::TextLines lines(c.text, Font::systemFont(17), 140, true, alignment);
            // The end position comes from the UTF-16 length by way of positionOfUtf16Index. The
            // size of the std::string would count UTF-8 bytes and run past the end for text that
            // is not ASCII.
            const std::size_t length = detail::positionOfUtf16Index(QString::fromStdString(c.text),
                                                                    static_cast<int>(QString::fromStdString(c.text).size()));
            // Both start values lie outside the layout, so the first caret passes the order check
            // and is not taken for one that shares a line with an earlier caret.
            double lastTop = -1;
            double lastX = -1e9;
            // The end is included, since a text of n places to step over has n + 1 caret
            // positions, the last one behind the final character.
            for (std::size_t position = 0; position <= length; ++position) {
                const Rect caret = lines.caretRect(position);
                EXPECT_GE(caret.minY(), lastTop) << "carets go down the lines in order, at " << position;
                EXPECT_GE(caret.minX(), -0.01);
                EXPECT_LE(caret.minX(), 140.01);
                // Positions inside a pair or a mark can share a place, and right-to-left runs go
                // backwards, so the checks below are kept to samples where they can hold.
                if (!c.roundTrips)
                    continue;
                // On a new line x falls back towards the left, so it is compared only between
                // carets with the same top.
                if (caret.minY() == lastTop) {
                    EXPECT_GT(caret.minX(), lastX) << "left to right on a line, at " << position;
                }
                // The middle of the caret's height is used because its top edge may also be the
                // border with the line above.
                EXPECT_EQ(lines.positionAt({caret.minX(), caret.midY()}), position);
                lastTop = caret.minY();
                lastX = caret.minX();
            }
            // There is no line below the last or above the first, so a move past either end gives
            // back the position it started from.
            EXPECT_EQ(lines.positionOnAdjacentLine(length, +1, 0), length);
            EXPECT_EQ(lines.positionOnAdjacentLine(0, -1, 0), 0u);
            // The count must match for the mixed Arabic sample as well: with everything selected,
            // a line with runs in both directions still gives one rectangle.
            const auto all = lines.selectionRects({0, length});
            EXPECT_EQ(all.size(), lines.lineCount()) << "a whole selection covers every line";
        }
    }
}

// The views inside the text view that draw (everything but the caret and selection marks).
void collectDrawnViews(View& view, std::vector<View*>& out)
{
    // Goes down the tree depth first and appends to out without clearing it, so the caller passes
    // an empty list. The view it starts from is not itself considered.
    for (const auto& child : view.subviews()) {
        // A hidden view is left out together with everything inside it.
        if (child->isHidden())
            continue;
        // A view counts as drawing when it has no subviews and no background colour. The test for
        // the long text relies on this to add up the heights of the pictures.
        if (child->subviews().empty() && !child->backgroundColor())
            out.push_back(child.get());
        collectDrawnViews(*child, out);
    }
}

int inkedPixels(const ZEQImage& picture)
{
    // The top byte of a pixel is its alpha. Values above 0x80 count, so the faint edges of
    // smoothed letters are left out.
    int inked = 0;
    for (int y = 0; y < picture.pixelHeight(); ++y)
        for (int x = 0; x < picture.pixelWidth(); ++x)
            inked += (picture.pixel(x, y) >> 24) > 0x80;
    return inked;
}

// Puts more than 300,000 characters into a view 300 points high and scrolls to the top, the middle
// and the end. At each stop it checks both that little is drawn and that something is.
TEST(UITextLayout, ALongDescriptionIsDrawnAFewLinesAtATimeWhereverItIsScrolled)
{
    UITestStage stage;
    auto textView = std::make_shared<TextView>(Rect{10, 10, 280, 300});
    textView->setEditable(false);
    // An opaque background would fill the picture, and inkedPixels would then pass without a
    // single letter being drawn.
    textView->setBackgroundColor(std::nullopt);
    stage.screen().addSubview(textView);
    std::string text;
    // The loop adds no line break, so nearly the whole text is one paragraph. Drawing paragraph by
    // paragraph would not keep the pictures small enough here.
    while (text.size() < 300'000)
        text += "A deck description that goes on and on, " + std::to_string(text.size()) + " characters in. ";
    textView->setText(text + "\nThe last paragraph.");
    textView->layoutIfNeeded();
    const double contentHeight = textView->contentSize().height;
    EXPECT_GT(contentHeight, 100'000) << "the whole text is laid out";

    for (double fraction : {0.0, 0.5, 1.0}) {
        SCOPED_TRACE(fraction);
        // The furthest offset is the content height less the visible height. With 100,300 points
        // of content and 300 visible, the three stops are 0, 50,000 and 100,000.
        textView->setContentOffset({0, (contentHeight - textView->bounds().height()) * fraction});
        textView->layoutIfNeeded();
        std::vector<View*> drawn;
        collectDrawnViews(*textView, drawn);
        double drawnHeight = 0;
        for (View* view : drawn)
            drawnHeight += view->bounds().height();
        // The limit is 1,200 points in total, against content of more than 100,000.
        EXPECT_LE(drawnHeight, 4 * textView->bounds().height()) << "only lines near the visible area have pictures";
        const ZEQImage picture = detail::renderLayerImage(textView->layer(), false, 2);
        Testing::writePNG(picture,
                          std::filesystem::temp_directory_path().string() + "/brovix-long-text-" + std::to_string(fraction) + ".png");
        EXPECT_GT(inkedPixels(picture), 500) << "the visible lines are drawn";
    }
}

TEST(UITextLayout, ALabelOfMillionsOfCharactersDrawsItsVisiblePart)
{
    // The long run of m has no space to break at, while the words at both ends give the cuts at
    // the tail and in the middle something to keep.
    const std::string longText = "Begins " + std::string(2'000'000, 'm') + " ends";
    struct Case {
        const char* name;
        // Zero sets no limit on the number of lines.
        int lines;
        LineBreakMode mode;
        TextAlignment alignment;
    };
    const Case cases[] = {
        {"one line cut at the end", 1, LineBreakMode::TruncateTail, TextAlignment::Center},
        {"one line cut in the middle", 1, LineBreakMode::TruncateMiddle, TextAlignment::Left},
        {"one line clipped, centred", 1, LineBreakMode::Clip, TextAlignment::Center},
        {"as many lines as it takes", 0, LineBreakMode::WordWrap, TextAlignment::Left},
        {"three lines", 3, LineBreakMode::TruncateTail, TextAlignment::Right},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto label = std::make_shared<Label>(Rect{0, 0, 200, 80});
        label->setText(longText);
        label->setNumberOfLines(c.lines);
        label->setLineBreakMode(c.mode);
        label->setTextAlignment(c.alignment);
        EXPECT_GT(inkedPixels(detail::renderLayerImage(label->layer(), false, 1)), 50);
    }
}

// Pixels of colour ink: opaque, and neither black, grey nor white.
int colouredPixels(const ZEQImage& picture)
{
    int coloured = 0;
    for (int y = 0; y < picture.pixelHeight(); ++y) {
        for (int x = 0; x < picture.pixelWidth(); ++x) {
            const std::uint32_t pixel = picture.pixel(x, y);
            const int alpha = static_cast<int>(pixel >> 24);
            const int red = static_cast<int>((pixel >> 16) & 0xFF), green = static_cast<int>((pixel >> 8) & 0xFF),
                      blue = static_cast<int>(pixel & 0xFF);
            // Black, grey and white have nearly equal channels, so the spread tells colour apart:
            // (255, 200, 50) has a spread of 205 and counts, (120, 120, 120) has 0 and does not.
            coloured += alpha > 0xC0 && std::max({red, green, blue}) - std::min({red, green, blue}) > 80;
        }
    }
    return coloured;
}

TEST(UITextLayout, EmojiInTermsAndTitlesDrawInColour)
{
    const std::string text = "Party \U0001F389\U0001F642";
    // A term on a label (black ink) and a description in a text view: only the emoji font
    // brings colour.
    auto label = std::make_shared<Label>(Rect{0, 0, 220, 60});
    label->setFont(Font::boldSystemFont(26));
    label->setText(text);
    auto textView = std::make_shared<TextView>(Rect{0, 0, 220, 80});
    textView->setEditable(false);
    textView->setText(text);
    textView->layoutIfNeeded();
    // Both views are held as plain View pointers so that one loop can draw them; the shared
    // pointers above keep them alive.
    const std::pair<const char*, View*> views[] = {{"label", label.get()}, {"text view", textView.get()}};
    for (const auto& [name, view] : views) {
        SCOPED_TRACE(name);
        const ZEQImage picture = detail::renderLayerImage(view->layer(), false, 2);
        Testing::writePNG(picture, std::filesystem::temp_directory_path().string() + "/brovix-emoji-" + std::string(name) + ".png");
        EXPECT_GT(colouredPixels(picture), 200) << "the emoji are drawn in colour, not as empty boxes";
    }
}

} // namespace
