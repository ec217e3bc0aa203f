#include "ZEQQtMotionSource.h"

#include "ZEQClock.h"
#include "ZEQQueue.h"

#include <QAccelerometer>
#include <QCoreApplication>
#include <QRotationSensor>

#include <cmath>

namespace {

constexpr double kStandardGravity = 9.80665;
constexpr double kRadiansPerDegree = M_PI / 180.0;

class ZEQQtMotionSource final : public ZEQMotionSource, public std::enable_shared_from_this<ZEQQtMotionSource> {
public:
    ZEQQtMotionSource(QByteArray rotationIdentifier, QByteArray accelerometerIdentifier)
        : m_rotationIdentifier(std::move(rotationIdentifier))
        , m_accelerometerIdentifier(std::move(accelerometerIdentifier))
        , m_hasRotation(!m_rotationIdentifier.isEmpty())
        , m_hasAccelerometer(!m_accelerometerIdentifier.isEmpty())
    {
    }

    ~ZEQQtMotionSource() override
    {
        // The sensors belong to the main thread; when the last owner lets go elsewhere they are
        // deleted there.
        if (!ZEQQueue::isMainThread() && (m_rotation || m_accelerometer)) {
            ZEQQueue::main().async([rotation = m_rotation.release(), accelerometer = m_accelerometer.release()] {
                delete rotation;
                delete accelerometer;
            });
        }
    }

    bool hasGyroscope() const override { return m_hasRotation; }
    bool hasAccelerometer() const override { return m_hasAccelerometer; }

protected:
    void streamingChanged(Stream stream, bool streaming) override
    {
        std::weak_ptr<ZEQQtMotionSource> weakSelf = weak_from_this();
        // Sensors are only touched on the main thread, which then asks whether the stream still
        // runs, so that a change arriving late cannot undo a newer one.
        (void)streaming;
        auto change = [weakSelf, stream] {
            if (auto self = weakSelf.lock())
                self->updateSensor(stream);
        };
        if (ZEQQueue::isMainThread())
            change();
        else
            ZEQQueue::main().async(change);
    }

private:
    void updateSensor(Stream stream)
    {
        bool active = isStreaming(stream);
        if (stream == Stream::DeviceMotion && m_hasRotation) {
            if (!m_rotation) {
                m_rotation = std::make_unique<QRotationSensor>();
                m_rotation->setIdentifier(m_rotationIdentifier);
                QObject::connect(m_rotation.get(), &QSensor::readingChanged, m_rotation.get(), [this] { rotationChanged(); });
            }
            if (active)
                m_rotation->start();
            else
                m_rotation->stop();
        }
        if (stream == Stream::Accelerometer && m_hasAccelerometer) {
            if (!m_accelerometer) {
                m_accelerometer = std::make_unique<QAccelerometer>();
                m_accelerometer->setIdentifier(m_accelerometerIdentifier);
                m_accelerometer->setAccelerationMode(QAccelerometer::Combined);
                QObject::connect(m_accelerometer.get(), &QSensor::readingChanged, m_accelerometer.get(), [this] { accelerationChanged(); });
            }
            if (active)
                m_accelerometer->start();
            else
                m_accelerometer->stop();
        }
    }

    // Qt reports the rotation in degrees about the device's axes (x pitch, y roll, z yaw).
    void rotationChanged() const
    {
        const QRotationReading* reading = m_rotation->reading();
        if (!reading)
            return;
        ZEQAttitude attitude{reading->y() * kRadiansPerDegree, reading->x() * kRadiansPerDegree, reading->z() * kRadiansPerDegree};
        deliver(ZEQDeviceMotion{ZEQClock::shared().monotonicSeconds(), attitude});
    }

    // Qt reports the reaction to gravity in m/s² (a device lying face up reads z = +9.8); the game
    // expects gravity itself in units of g (z = -1 face up).
    void accelerationChanged() const
    {
        const QAccelerometerReading* reading = m_accelerometer->reading();
        if (!reading)
            return;
        ZEQAcceleration acceleration{-reading->x() / kStandardGravity, -reading->y() / kStandardGravity, -reading->z() / kStandardGravity};
        deliver(ZEQAccelerometerData{ZEQClock::shared().monotonicSeconds(), acceleration});
    }

    const QByteArray m_rotationIdentifier;
    const QByteArray m_accelerometerIdentifier;
    const bool m_hasRotation;
    const bool m_hasAccelerometer;
    std::unique_ptr<QRotationSensor> m_rotation;
    std::unique_ptr<QAccelerometer> m_accelerometer;
};

} // namespace

std::shared_ptr<ZEQMotionSource> ZEQMakeQtMotionSourceIfAvailable()
{
    if (!QCoreApplication::instance())
        return nullptr;
    // Qt always offers a "dummy" accelerometer that reads a fixed value, and "generic" sensors
    // computed from the accelerometer: neither is a sensor of the machine, and a rotation
    // computed from gravity is no gyroscope.
    auto realSensor = [](const QByteArray& type) -> QByteArray {
        for (const QByteArray& identifier : QSensor::sensorsForType(type)) {
            if (identifier.startsWith("dummy.") || identifier.startsWith("generic."))
                continue;
            return identifier;
        }
        return {};
    };
    QByteArray rotation = realSensor(QRotationSensor::sensorType);
    QByteArray accelerometer = realSensor(QAccelerometer::sensorType);
    if (rotation.isEmpty() && accelerometer.isEmpty())
        return nullptr;
    return std::make_shared<ZEQQtMotionSource>(rotation, accelerometer);
}
