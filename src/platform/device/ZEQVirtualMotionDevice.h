#pragma once

#include "ZEQMotionSource.h"

#include <atomic>
#include <memory>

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
// stream starts and whenever its position changes, on the calling thread. When its last stream
// stops (the round is over) it is put down again: it rests until a key moves it.
class ZEQVirtualMotionDevice : public ZEQMotionSource {
public:
    ZEQVirtualMotionDevice() = default;

    // The one device that the default motion source and the keys share.
    static std::shared_ptr<ZEQVirtualMotionDevice> shared();

    void setVirtualPosition(ZEQVirtualPosition position);
    ZEQVirtualPosition virtualPosition() const { return m_position.load(); }

    bool hasGyroscope() const override { return true; }
    bool hasAccelerometer() const override { return true; }

    // The readings of the sensors in a position.
    static ZEQAttitude attitudeForPosition(ZEQVirtualPosition position);
    static ZEQAcceleration accelerationForPosition(ZEQVirtualPosition position);

protected:
    void streamingChanged(Stream stream, bool streaming) override;

private:
    void send(Stream stream, ZEQVirtualPosition position) const;

    std::atomic<ZEQVirtualPosition> m_position{ZEQVirtualPosition::Resting};
};
