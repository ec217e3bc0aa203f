// Named images of the resources: decoded once and kept for the next one who asks, read again when
// their file changed, and kept only up to a few megabytes of pixels.

#include "ZEQAppEnvironment.h"
#include "ZEQFileIO.h"
#include "ZEQImage.h"
#include "ZEQImageNamed.h"
#include "ZEQTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

// A resources folder of the test's own, as the shared environment for the test's lifetime.
class OwnResources {
public:
    OwnResources()
        : m_previous(ZEQAppEnvironment::sharedPointer())
    {
        ZEQAppEnvironment::Options options;
        options.containerPath = ZEQTest::makeTemporaryFolder("named-container");
        options.resourcesPath = m_folder;
        options.deviceProfile = ZEQDeviceProfile::phone();
        ZEQAppEnvironment::setShared(std::make_shared<ZEQAppEnvironment>(options));
    }
    ~OwnResources() { ZEQAppEnvironment::setShared(m_previous); }

    void write(const std::string& file, int size, std::uint32_t colour) const
    {
        const auto png = ZEQImage::make(size, size, 1.0, colour).pngData();
        ASSERT_TRUE(png.ok());
        ASSERT_TRUE(ZEQFileIO::writeFileAtomically(m_folder + "/" + file, png.value()).ok());
    }
    const std::string& folder() const { return m_folder; }

private:
    std::string m_folder = ZEQTest::makeTemporaryFolder("named-resources");
    std::shared_ptr<ZEQAppEnvironment> m_previous;
};

} // namespace

TEST(ZEQImageNamed, IsDecodedOnceAndReadAgainWhenItsFileChanges)
{
    OwnResources resources;
    resources.write("Dot@2x.png", 8, 0xFFFF0000);
    const ZEQImage first = ZEQImageNamed("Dot");
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first.scale(), 2.0);
    EXPECT_EQ(ZEQImageNamed("Dot").impl(), first.impl()) << "asked again, the same decoded pixels";

    // A copy that is changed leaves what the next one gets as it was.
    ZEQImage changed = ZEQImageNamed("Dot");
    changed.setPixel(0, 0, 0xFF0000FF);
    changed.setScale(3);
    EXPECT_EQ(ZEQImageNamed("Dot").pixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(ZEQImageNamed("Dot").scale(), 2.0);

    resources.write("Dot@2x.png", 10, 0xFF00FF00);
    const ZEQImage rewritten = ZEQImageNamed("Dot");
    EXPECT_EQ(rewritten.pixelWidth(), 10);
    EXPECT_EQ(rewritten.pixel(0, 0), 0xFF00FF00u);

    std::filesystem::remove(resources.folder() + "/Dot@2x.png");
    EXPECT_TRUE(ZEQImageNamed("Dot").isNull());
    resources.write("Dot.png", 4, 0xFF0000FF);
    EXPECT_EQ(ZEQImageNamed("Dot").scale(), 1.0) << "the plain file, once the device's is gone";
}

TEST(ZEQImageNamed, KeepsAFewMegabytesTheImageAskedForLeastRecentlyGoingFirst)
{
    OwnResources resources;
    // Six images of four megabytes fill what is kept; a seventh pushes the least recent out.
    std::vector<ZEQImage> asked;
    for (int i = 0; i < 7; ++i)
        resources.write("Big" + std::to_string(i) + "@2x.png", 1024, 0xFF000000u + static_cast<std::uint32_t>(i));
    for (int i = 0; i < 6; ++i)
        asked.push_back(ZEQImageNamed("Big" + std::to_string(i)));
    EXPECT_EQ(ZEQImageNamed("Big0").impl(), asked[0].impl()) << "now the most recent";
    ZEQImageNamed("Big6");
    EXPECT_EQ(ZEQImageNamed("Big0").impl(), asked[0].impl());
    EXPECT_EQ(ZEQImageNamed("Big2").impl(), asked[2].impl());
    EXPECT_NE(ZEQImageNamed("Big1").impl(), asked[1].impl()) << "the least recent went, and is read again";
}
