#pragma once

#include "ZEQMotionSource.h"

#include <memory>
#include <mutex>

// The positions the game tells apart, plus the device put down somewhere else.
enum class ZEQVirtualPosition {
    Resting,  // lying at an angle that is none of the others (where the device starts)
    FaceDown, // screen turned to the floor
    FaceUp,   // screen turned to the ceiling
    Forehead, // upright at the forehead, screen facing the other players
};

// A device with a gyroscope and an accelerometer that machines without motion sensors use: the
// game screen moves it when the player presses a key (Down: face down, Up: face up, Space:
// forehead). It holds still between moves, so it sends one sample of each running stream when the
// stream starts and whenever its position changes, on the calling thread.
//
// It is in the player's hand only while something reads it (a round's tilt detector, from the
// start picture on): when its last stream stops it is put down, and a key pressed while nothing
// reads it (the round's last seconds, the results, a held key's auto-repeat) leaves it resting.
// So every reader starts from the hand, never from where the keys left it between rounds.
class ZEQVirtualMotionDevice : public ZEQMotionSource {
public:
    ZEQVirtualMotionDevice() = default;

    // The one device that the default motion source and the keys share.
    static std::shared_ptr<ZEQVirtualMotionDevice> shared();

    // Moves the device while a stream reads it; answers whether it was read (else it rests).
    bool setVirtualPosition(ZEQVirtualPosition position);
    ZEQVirtualPosition virtualPosition() const;

    bool hasGyroscope() const override { return true; }
    bool hasAccelerometer() const override { return true; }

    // The readings of the sensors in a position.
    static ZEQAttitude attitudeForPosition(ZEQVirtualPosition position);
    static ZEQAcceleration accelerationForPosition(ZEQVirtualPosition position);

protected:
    void streamingChanged(Stream stream, bool streaming) override;

private:
    void send(Stream stream, ZEQVirtualPosition position) const;

    // Held while the position is looked at or changed (never while samples go out), so that a move
    // and the last stream's end cannot cross and leave the device raised with nobody reading it.
    mutable std::mutex m_positionMutex;
    ZEQVirtualPosition m_position = ZEQVirtualPosition::Resting;
};
