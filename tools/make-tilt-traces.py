#!/usr/bin/env python3
"""Writes the motion traces with which the tilt detector is tested.

Each trace is a person (or a faulty gyroscope) moving a device: positions held with a trembling
hand, tilts at different speeds, and hovering at the edges of the detector's bands. Every sample
carries sensor noise and a little timing jitter. The script also works out, with its own copy of the
detector's rules, which changes of position the detector must report and whether it must fall back
to the accelerometer ("# expect-changes", "# expect-fired"). It is deterministic: run it again to
get the same files.

    tools/make-tilt-traces.py [output folder]   (default: tests/game/fixtures/tilt-traces)
"""

import math
import os
import random
import sys

SAMPLE_INTERVAL = 0.02  # 50 samples a second on each stream
FALLBACK_SECONDS = 3.0

NONE, FACE_DOWN, FOREHEAD, FACE_UP = 0, 1, 2, 3
# Roll in degrees of each position. Face down is reached past -180 (the sensors report it wrapped
# to 165), the way a hand at the forehead turns the screen to the floor.
REST, DOWN, HEAD, UP = -45.0, -195.0, -90.0, 15.0


def roll_state(roll_degrees):
    if -110 < roll_degrees < -70:
        return FOREHEAD
    if -10 < roll_degrees < 30:
        return FACE_UP
    if roll_degrees < -155 or roll_degrees > 155:
        return FACE_DOWN
    return NONE


def gravity_state(z):
    if -0.4 < z < 0.1:
        return FOREHEAD
    if -0.99 < z < -0.9:
        return FACE_UP
    if 0.9 < z < 0.99:
        return FACE_DOWN
    return NONE


def wrap(degrees):
    """Roll as the sensors report it, in (-180, 180]."""
    while degrees > 180:
        degrees -= 360
    while degrees <= -180:
        degrees += 360
    return degrees


class Motion:
    """The roll of the device over time: holds and smooth tilts. Angles beyond -180 are allowed
    (a tilt face down past the floor) and wrapped when sampled."""

    def __init__(self, start):
        self.segments = []  # (start time, end time, from angle, to angle)
        self.time = 0.0
        self.angle = start

    def hold(self, seconds):
        self.segments.append((self.time, self.time + seconds, self.angle, self.angle))
        self.time += seconds
        return self

    def tilt(self, to, seconds):
        self.segments.append((self.time, self.time + seconds, self.angle, to))
        self.time += seconds
        self.angle = to
        return self

    def roll_at(self, t):
        for start, end, a, b in self.segments:
            if start <= t < end:
                x = (t - start) / (end - start)
                return a + (b - a) * x * x * (3 - 2 * x)  # a hand speeds up and slows down
        return self.angle


def sample_times(duration, offset, rng):
    times = []
    k = 0
    while True:
        t = round(k * SAMPLE_INTERVAL + offset + rng.uniform(-0.002, 0.002), 4)
        if t > duration:
            return times
        assert abs(t - FALLBACK_SECONDS) > 1e-6, "no sample may coincide with the fallback"
        times.append(t)
        k += 1


def make_trace(name, description, motion, rng, roll_noise, gravity_noise, zero_attitude=False, sensors=("gyroscope", "accelerometer")):
    samples = []  # (time, kind, values)
    for t in sample_times(motion.time, 0.003, rng):
        if zero_attitude:
            values = (0.0, 0.0, 0.0)
        else:
            roll = wrap(motion.roll_at(t) + rng.gauss(0, roll_noise))
            values = (round(math.radians(roll), 6), round(math.radians(2.0 + rng.gauss(0, 0.5)), 6),
                      round(math.radians(1.0 + rng.gauss(0, 0.5)), 6))
        samples.append((t, "attitude", values))
    for t in sample_times(motion.time, 0.013, rng):
        roll = math.radians(motion.roll_at(t) + rng.gauss(0, roll_noise))
        z = round(-math.cos(roll) + rng.gauss(0, gravity_noise), 6)
        values = (round(math.sin(roll), 6), round(rng.gauss(0, 0.02), 6), z)
        samples.append((t, "acceleration", values))
    samples.sort(key=lambda s: s[0])
    changes, fired = expected_changes(samples, sensors)
    lines = ["# " + name + ": " + description,
             "# expect-changes " + " ".join("%d>%d" % c for c in changes),
             "# expect-fired " + ("%.1f" % fired if fired is not None else "never"),
             "sensors " + " ".join(sensors)]
    for t, kind, values in samples:
        lines.append("%s %s %s" % (repr(t), kind, " ".join(repr(v) for v in values)))
    return "\n".join(lines) + "\n"


def expected_changes(samples, sensors):
    """What the detector must report, worked out from its rules: the attitude's roll while device
    motion runs, gravity after the fallback or on a device without gyroscope."""
    has_gyro = "gyroscope" in sensors
    has_accelerometer = "accelerometer" in sensors
    motion_running = has_gyro
    gravity_running = not has_gyro and has_accelerometer
    timer_running = has_gyro
    fired = None
    state = NONE
    changes = []
    for t, kind, values in samples:
        if timer_running and t > FALLBACK_SECONDS:
            timer_running = False
            fired = FALLBACK_SECONDS
            motion_running = False
            gravity_running = has_accelerometer
        if kind == "attitude" and motion_running:
            roll, pitch, yaw = (v * 180.0 / math.pi for v in values)
            if timer_running and (yaw != 0 or pitch != 0):
                timer_running = False
            new = roll_state(roll)
        elif kind == "acceleration" and gravity_running:
            new = gravity_state(values[2])
        else:
            continue
        if new != state:
            changes.append((state, new))
            state = new
    return changes, fired


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "tests", "game", "fixtures", "tilt-traces")
    os.makedirs(out, exist_ok=True)
    traces = {}

    rng = random.Random(1)
    m = Motion(REST).hold(0.5).tilt(HEAD, 0.6).hold(1.5)
    m.tilt(DOWN, 1.4).hold(1.0)            # a slow tilt down
    m.tilt(HEAD, 0.18).hold(1.0)           # a fast return
    m.tilt(UP, 0.15).hold(0.8)             # a fast flick up
    m.tilt(HEAD, 1.1).hold(0.6)            # slowly back
    m.tilt(DOWN, 0.12).tilt(HEAD, 0.12).hold(0.5)  # a quick nod down and up
    traces["slow-and-fast-tilts"] = make_trace(
        "slow-and-fast-tilts", "a person tilting at different speeds; gyroscope and accelerometer", m, rng, 1.5, 0.01)

    rng = random.Random(2)
    m = Motion(HEAD).hold(0.8)
    m.tilt(-71.0, 0.4).hold(1.2)           # at the forehead band's upper edge
    m.tilt(-109.0, 0.5).hold(1.0)          # at its lower edge
    m.tilt(-9.5, 0.7).hold(1.0)            # at the face-up band's lower edge
    m.tilt(29.0, 0.3).hold(1.0)            # at its upper edge
    m.tilt(156.0, 0.8).hold(1.0)           # at the face-down edge
    m.tilt(HEAD + 360, 0.6).hold(0.5)      # back over the floor to the forehead
    traces["jitter-at-band-edges"] = make_trace(
        "jitter-at-band-edges", "a hand hovering at the edges of the bands with sensor noise", m, rng, 1.0, 0.01)

    rng = random.Random(3)
    m = Motion(REST).hold(1.0).tilt(HEAD, 0.5).hold(2.5)
    m.tilt(DOWN, 0.3).hold(1.0).tilt(HEAD, 0.3).hold(1.0)
    m.tilt(UP, 0.4).hold(1.0).tilt(HEAD, 0.4).hold(0.5)
    m.tilt(0.0, 0.5).hold(1.0)             # put down flat: gravity reads -1, no position
    traces["zero-attitude-gyroscope"] = make_trace(
        "zero-attitude-gyroscope", "a gyroscope that only ever reports a zero attitude", m, rng, 1.0, 0.004,
        zero_attitude=True)

    rng = random.Random(4)
    m = Motion(REST).hold(0.4).tilt(HEAD, 0.5).hold(1.0)
    m.tilt(DOWN, 0.25).hold(0.8).tilt(HEAD, 0.9).hold(0.8)
    m.tilt(UP, 1.2).hold(0.8).tilt(HEAD, 0.2).hold(0.5)
    traces["accelerometer-only"] = make_trace(
        "accelerometer-only", "a device without gyroscope", m, rng, 1.5, 0.01, sensors=("accelerometer",))

    for name, text in traces.items():
        with open(os.path.join(out, name + ".trace"), "w") as f:
            f.write(text)


if __name__ == "__main__":
    main()
