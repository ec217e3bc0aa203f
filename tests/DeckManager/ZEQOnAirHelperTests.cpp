/*
 * Checks a stored flag and game length in a fresh temporary container: the defaults false and 60
 * come first, then written values read back through the helper and through a second reader opened
 * on the same defaults file.
 */
#include "ZEQOnAirHelper.h"

#include "ZEQTestSupport.h"
#include "ZEQUserDefaults.h"

TEST(ZEQOnAirHelper, ReadsAndStoresTheFlagAndTheGameLength)
{
    ZEQTest::TemporaryContainer container;
    EXPECT_FALSE(ZEQOnAirHelper::isOnAirVersion());
    EXPECT_EQ(ZEQOnAirHelper::gameLength(), 60.0);

    ZEQOnAirHelper::setIsOnAirVersion(true);
    ZEQOnAirHelper::setGameLength(90);
    EXPECT_TRUE(ZEQOnAirHelper::isOnAirVersion());
    EXPECT_EQ(ZEQOnAirHelper::gameLength(), 90.0);

    // Both are written through at once: a fresh reader of the file sees them.
    ZEQUserDefaults reread(ZEQUserDefaults::standardUserDefaults().path());
    EXPECT_TRUE(reread.boolForKey("IsOnAirDevice"));
    EXPECT_EQ(reread.doubleForKey("OnAirGameLength"), 90.0);

    ZEQOnAirHelper::setIsOnAirVersion(false);
    EXPECT_FALSE(ZEQOnAirHelper::isOnAirVersion());
}
