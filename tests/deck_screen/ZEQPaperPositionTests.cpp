/*
 * Checks the pure arithmetic of the paper's positions and pulls, with no views or clock. One table
 * fixes the settings that belong to each position; the other feeds a pan's translation in and
 * compares slot height, threshold and release. The slot is 35 taller than the paper's offset, so
 * heights here carry an extra 35 that the offsets don't.
 */
#include "ZEQPaperPosition.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(ZEQPaperPosition, EachPositionSetsItsOffsetVolumeSharingAndBackButton)
{
    struct Case {
        ZEQPaperPosition position;
        double offset;
        float volume;
        bool restarts;
        bool sharing;
        bool backHidden;
    };
    const Case cases[] = {
        {ZEQPaperPositionClosed, 0, 0, false, false, false},
        {ZEQPaperPositionPeekLow, 35, 0.2f, false, false, true},
        {ZEQPaperPositionPeekHigh, 65, 0.2f, false, false, true},
        {ZEQPaperPositionMax, 249, 0.2f, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.position));
        // The same 249 goes in for each position, but only the full one takes it as its offset;
        // the others keep their fixed values.
        auto settings = ZEQPaperPositionSettingsFor(c.position, 249);
        EXPECT_EQ(settings.offset, c.offset);
        EXPECT_EQ(settings.movieVolume, c.volume);
        EXPECT_EQ(settings.restartsMovie, c.restarts);
        EXPECT_EQ(settings.movieSharingInteraction, c.sharing);
        EXPECT_EQ(settings.backButtonHidden, c.backHidden);
    }
}

TEST(ZEQPaperPosition, ThePullIsAFunctionOfItsTranslation)
{
    struct Case {
        const char* name;
        bool movie;
        ZEQPaperPosition position;
        double maxPosition; // the card paper's, or the movie paper's for the movie
        double translation;
        double height;
        double threshold;
        ZEQPaperRelease release;
    };
    // The pull is eased by a quarter sine wave. For the movie, 250 / 600 of 90 degrees is 37.5
    // degrees, whose sine 0.609 times 300 gives 182.6; with 35 for the peek and 35 for the slot
    // that makes 252.6.
    const double movieEased = 35 + 300 * std::sin(250.0 / 600 * M_PI / 2) + 35;
    // The release compares the height less 35 with the threshold. Pulled 20, the card paper gives
    // 264.2, below 266.5, and springs back; pulled 30 it gives 270.8 and closes. At 70 the sine
    // reaches 1, hence the stop at 249 + 35 + 35 = 319.
    const double card20 = 249 + 35 * std::sin(20.0 / 70 * M_PI / 2) + 35;
    const double card30 = 249 + 35 * std::sin(30.0 / 70 * M_PI / 2) + 35;
    const Case cases[] = {
        {"peeking movie pulled 250 comes fully out", true, ZEQPaperPositionPeekLow, 300, 250, movieEased, 185, ZEQPaperRelease::ToMax},
        {"peeking movie pulled a little falls back", true, ZEQPaperPositionPeekLow, 300, 40,
         35 + 300 * std::sin(40.0 / 600 * M_PI / 2) + 35, 185, ZEQPaperRelease::BackToPeekLow},
        {"peeking movie pushed up stays at 70", true, ZEQPaperPositionPeekLow, 300, -100, 70, 185, ZEQPaperRelease::BackToPeekLow},
        {"card paper pulled 20 springs back", false, ZEQPaperPositionMax, 249, 20, card20, 266.5, ZEQPaperRelease::ToMax},
        {"card paper pulled 30 closes", false, ZEQPaperPositionMax, 249, 30, card30, 266.5, ZEQPaperRelease::PullOff},
        {"card paper pulled up stays out", false, ZEQPaperPositionMax, 249, -80, 284, 266.5, ZEQPaperRelease::ToMax},
        {"card paper pulled far stops 35 further", false, ZEQPaperPositionMax, 249, 500, 319, 266.5, ZEQPaperRelease::PullOff},
        {"full movie pulled past half tears off", true, ZEQPaperPositionMax, 300, 30, 300 + 35 * std::sin(30.0 / 70 * M_PI / 2) + 35, 317.5,
         ZEQPaperRelease::PullOff},
        {"full movie pushed in springs back", true, ZEQPaperPositionMax, 300, -30, 300 + 35 * std::sin(-30.0 / 70 * M_PI / 2) + 35, 317.5,
         ZEQPaperRelease::ToMax},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZEQPaperPanInput input;
        input.movieIsCurrent = c.movie;
        input.currentPosition = c.position;
        // The maximum that doesn't apply to the case is set to 999, so reading the wrong field
        // would show in the height and the threshold.
        input.paperMaxPosition = c.movie ? 999 : c.maxPosition;
        input.paperMaxPositionRecording = c.movie ? c.maxPosition : 999;
        input.translation = c.translation;
        auto pan = ZEQPaperPanForTranslation(input);
        EXPECT_NEAR(pan.slotHeight, c.height, 1e-9);
        EXPECT_DOUBLE_EQ(pan.threshold, c.threshold);
        EXPECT_EQ(pan.release, c.release);
    }
    // The worked numbers: 252.6 for the movie, 299.2 and 270.8 (h - 35) for the card paper.
    EXPECT_NEAR(movieEased, 252.6, 0.1);
    EXPECT_NEAR(card20, 299.2, 0.1);
    EXPECT_NEAR(card30 - 35, 270.8, 0.1);
}

TEST(ZEQPaperPosition, AnEmptyRangeNeverDividesByZero)
{
    ZEQPaperPanInput input;
    input.movieIsCurrent = true;
    input.currentPosition = ZEQPaperPositionPeekLow;
    input.paperMaxPositionRecording = 0; // the full position's offset equals the peek's 35
    // The translation must not be zero: 10 over an empty range would be infinite and its sine not
    // a number, which the finite check catches. The height must also not fall below the peek's 35
    // + 35 = 70.
    input.translation = 10;
    auto pan = ZEQPaperPanForTranslation(input);
    EXPECT_TRUE(std::isfinite(pan.slotHeight));
    EXPECT_GE(pan.slotHeight, 70);
}
