#pragma once

// Where the sheet of paper below the deck screen's content stands: how far it is out of the slot.
enum ZEQPaperPosition : int {
    ZEQPaperPositionClosed = 0,
    ZEQPaperPositionPeekLow = 1,
    ZEQPaperPositionPeekHigh = 2,
    ZEQPaperPositionMax = 3,
};

// The lowest points of a sheet that always stay inside the slot region.
inline constexpr double ZEQPaperSlotOverlap = 35;

// What each position means for the slot and for the movie paper.
struct ZEQPaperPositionSettings {
    double offset = 0; // points out of the slot
    float movieVolume = 0;
    bool restartsMovie = false;
    bool movieSharingInteraction = false;
    bool backButtonHidden = false;
};
ZEQPaperPositionSettings ZEQPaperPositionSettingsFor(ZEQPaperPosition position, double paperMaxPosition);

// Pulling the paper with a finger, as a pure function of the pan's vertical translation in the
// deck screen's view (positive downwards). The paper follows the finger less and less (a sine
// easing over twice the range); what happens at the release depends on where it was let go.
enum class ZEQPaperRelease {
    PullOff, // the card paper closes, any other sheet is torn off
    BackToPeekLow,
    ToMax,
};
struct ZEQPaperPanInput {
    bool movieIsCurrent = false; // the current sheet is the movie paper
    ZEQPaperPosition currentPosition = ZEQPaperPositionClosed;
    double paperMaxPosition = 0;
    double paperMaxPositionRecording = 0;
    double translation = 0;
};
struct ZEQPaperPan {
    double base = 0;       // B: the offset the pull starts from
    double top = 0;        // U: the furthest offset of the pull
    double lower = 0;      // L: the slot height never goes below it
    double slotHeight = 0; // h: the slot region's height (the offset plus the overlap)
    double threshold = 0;  // T: half-way through the pull's range
    ZEQPaperRelease release = ZEQPaperRelease::ToMax;
};
ZEQPaperPan ZEQPaperPanForTranslation(const ZEQPaperPanInput& input);
