/*
 * Checks that the authorization status comes from the capture device mode together with a stored
 * setting, and that a request puts the question only while nothing has been decided. Each test
 * opens a temporary container and selects the synthetic devices before it asks anything, because
 * the mode and the answerer are static state that outlives a test.
 */
#include "ZEQCaptureDevices.h"
#include "ZEQMediaAuthorization.h"
#include "ZEQTestSupport.h"
#include "ZEQUserDefaults.h"

TEST(ZEQMediaAuthorization, AnswersFromTheDeviceAndTheSetting)
{
    ZEQTest::TemporaryContainer container;
    ZEQCaptureDevices::setMode(ZEQCaptureDevices::Mode::Synthetic);
    EXPECT_EQ(ZEQMediaAuthorization::authorizationStatus(ZEQMediaType::Video), ZEQAuthorizationStatusAuthorized);
    EXPECT_EQ(ZEQMediaAuthorization::authorizationStatus(ZEQMediaType::Photos), ZEQAuthorizationStatusAuthorized);
    ZEQMediaAuthorization::setAuthorizationStatus(ZEQMediaType::Video, ZEQAuthorizationStatusDenied);
    EXPECT_EQ(ZEQMediaAuthorization::authorizationStatus(ZEQMediaType::Video), ZEQAuthorizationStatusDenied);
    // Pins the stored form as well: Denied is kept as the integer 2 under the media type's key.
    EXPECT_EQ(ZEQUserDefaults::standardUserDefaults().integerForKey("ZEQMediaAuthorization.video"), 2);

    ZEQCaptureDevices::setMode(ZEQCaptureDevices::Mode::None);
    // Audio has no stored answer here, so Restricted can only come from the missing device.
    EXPECT_EQ(ZEQMediaAuthorization::authorizationStatus(ZEQMediaType::Audio), ZEQAuthorizationStatusRestricted);
    ZEQCaptureDevices::setMode(ZEQCaptureDevices::Mode::Synthetic);
}

TEST(ZEQMediaAuthorization, RequestWhenNotDeterminedKeepsTheAnswer)
{
    ZEQTest::TemporaryContainer container;
    ZEQCaptureDevices::setMode(ZEQCaptureDevices::Mode::Synthetic);
    struct Case {
        const char* name;
        ZEQAuthorizationStatus before;
        bool answer;
        bool granted;
        ZEQAuthorizationStatus after;
    };
    // In the last case the answerer would say yes, but a stored refusal wins: zero questions, not
    // granted, still denied.
    const Case cases[] = {
        {"user agrees", ZEQAuthorizationStatusNotDetermined, true, true, ZEQAuthorizationStatusAuthorized},
        {"user refuses", ZEQAuthorizationStatusNotDetermined, false, false, ZEQAuthorizationStatusDenied},
        {"already denied, nobody asked", ZEQAuthorizationStatusDenied, true, false, ZEQAuthorizationStatusDenied},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZEQMediaAuthorization::setAuthorizationStatus(ZEQMediaType::Audio, c.before);
        int asked = 0;
        ZEQMediaAuthorization::setRequestAnswerer([&](ZEQMediaType) {
            ++asked;
            return c.answer;
        });
        std::optional<bool> granted;
        // The answer is passed on to the main queue, so it is written there whatever thread the
        // completion runs on.
        ZEQMediaAuthorization::requestAccessForMediaType(
            ZEQMediaType::Audio, [&](bool answer) { ZEQQueue::main().async([&granted, answer] { granted = answer; }); });
        ZEQ_WAIT_UNTIL(granted.has_value());
        EXPECT_EQ(*granted, c.granted);
        EXPECT_EQ(asked, c.before == ZEQAuthorizationStatusNotDetermined ? 1 : 0);
        EXPECT_EQ(ZEQMediaAuthorization::authorizationStatus(ZEQMediaType::Audio), c.after);
    }
    // The last answerer still refers to locals of the loop, so it must not stay installed.
    ZEQMediaAuthorization::setRequestAnswerer(nullptr);
}
