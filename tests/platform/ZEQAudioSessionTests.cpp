/*
 * Checks that the shared audio session keeps the category it was last given, from one thread and
 * from several. The session outlives each test, so the fixture reads the category when it is built
 * and sets it again in the teardown.
 */
#include "ZEQAudioSession.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Puts the session's category back after each test, since the session is shared by the process.
class ZEQAudioSessionTest : public ::testing::Test {
protected:
    void TearDown() override { ZEQAudioSession::sharedInstance().setCategory(m_saved); }
    ZEQAudioSessionCategory m_saved = ZEQAudioSession::sharedInstance().category();
};

} // namespace

TEST_F(ZEQAudioSessionTest, KeepsEachCategoryItIsGiven)
{
    auto& session = ZEQAudioSession::sharedInstance();
    EXPECT_EQ(&session, &ZEQAudioSession::sharedInstance());
    for (auto category : {ZEQAudioSessionCategoryPlayAndRecord, ZEQAudioSessionCategoryPlayback, ZEQAudioSessionCategorySoloAmbient}) {
        SCOPED_TRACE(ZEQAudioSession::nameOfCategory(category));
        session.setCategory(category);
        EXPECT_EQ(session.category(), category);
    }
}

TEST_F(ZEQAudioSessionTest, CategoryCanBeSetAndReadFromManyThreads)
{
    auto& session = ZEQAudioSession::sharedInstance();
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&session, i] {
            for (int n = 0; n < 1000; ++n) {
                // Starting at i puts the threads out of step while staying within 0 to 2: thread 1
                // begins 1, 2, 0.
                session.setCategory(static_cast<ZEQAudioSessionCategory>((i + n) % 3));
                auto seen = session.category();
                // Another thread may set its own category between the two calls, so only the range
                // of the value can be checked, not its equality.
                EXPECT_GE(static_cast<int>(seen), 0);
                EXPECT_LE(static_cast<int>(seen), 2);
            }
        });
    }
    // After the joins there is no other writer, so the final category can be compared exactly.
    for (auto& thread : threads)
        thread.join();
    session.setCategory(ZEQAudioSessionCategoryPlayback);
    EXPECT_EQ(session.category(), ZEQAudioSessionCategoryPlayback);
}
