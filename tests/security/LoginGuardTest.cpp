/*
 * Covers what stands between a login attempt and the user list: growing delays after failures,
 * password comparison and the file that login data can be read from. The delay cases replace the
 * clock with a local variable, so time moves only when the test adds to it and no case has to
 * sleep. The throttle is tested first alone and then inside the security manager, where names
 * differing in letter case must share one delay.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include "SecurityFixture.h"
#include "security/ZelLoginCredentials.h"
#include "security/ZelLoginThrottle.h"
#include "security/ZelPasswordHash.h"

namespace {

using namespace std::chrono_literals;

// The wait doubles with each failure: 1, 2, 4, 8, 16, and then 30 in place of 32. Waiting it out
// does not reset the row; a success does.
TEST(ZelLoginThrottleTest, DelayDoublesFromOneSecondUpToTheLimitAndSuccessClearsIt) {
    auto now = std::chrono::steady_clock::now();
    // The variable is captured by reference, so later additions to it move the throttle's clock.
    ZelLoginThrottle throttle([&] { return now; });
    const long long expected[] = {1, 2, 4, 8, 16, 30, 30};
    for (const long long seconds : expected) {
        EXPECT_EQ(throttle.Failed("eve").count(), seconds);
        EXPECT_EQ(throttle.RemainingSeconds("eve"), seconds);
        // With one millisecond left the answer is still 1, because the remainder is rounded up.
        // Rounding down would report 0 while the name is still held up.
        now += std::chrono::seconds(seconds) - 1ms;
        EXPECT_EQ(throttle.RemainingSeconds("eve"), 1);
        now += 1ms;
        EXPECT_EQ(throttle.RemainingSeconds("eve"), 0);
    }
    // Failures count per name, so another name has no delay.
    EXPECT_EQ(throttle.RemainingSeconds("bob"), 0);
    throttle.Succeeded("eve");
    EXPECT_EQ(throttle.Failed("eve").count(), 1);
}

class LoginDelayTest : public SecurityFixture {};

// While the delay runs even the right password is refused without being checked.
TEST_F(LoginDelayTest, FailedLoginsDelayTheNextAttemptUnderThatName) {
    ZelSecurity security(MakeSetup());
    auto now = std::chrono::steady_clock::now();
    // Must be set before the first attempt, so that failures and waits are measured on the same
    // clock.
    security.Throttle().SetNow([&] { return now; });

    EXPECT_FALSE(security.Login("sonnex", "guess"));
    EXPECT_TRUE(Audited("ZelSecurity - Next login as user 'sonnex' possible in 1 seconds.\n"));
    // The one second from the first failure has to pass, or the next attempt would be refused
    // unchecked and would not raise the delay to 2.
    now += 1s;
    EXPECT_FALSE(security.Login("Sonnex", "guess again"));
    EXPECT_EQ(security.LoginDelaySeconds("SONNEX"), 2);
    EXPECT_FALSE(security.Login("SONNEX", kAdminPassword));
    EXPECT_TRUE(
        Audited("ZelSecurity - Login as user 'SONNEX' refused, 2 seconds left to wait "
                "after failed logins.\n"));
    // The refused attempt must not leave anyone logged in.
    EXPECT_EQ(security.CurrentUserName(), "");

    // Another name is not held up; after the wait the right password works and clears it.
    EXPECT_EQ(security.LoginDelaySeconds("operator"), 0);
    // Two seconds are enough although an attempt was refused in between, so a refusal does not
    // lengthen the wait.
    now += 2s;
    EXPECT_TRUE(security.Login("Sonnex", kAdminPassword));
    EXPECT_EQ(security.LoginDelaySeconds("sonnex"), 0);
    secrets.push_back("guess");
}

// A stored value may be a hash or plain text. Plain text has to agree exactly, including letter
// case and trailing spaces.
TEST(ZelPasswordHashTest, HashesVerifyAndPlainValuesCompareExactly) {
    const std::string hash = ZelPasswordHash::Hash("");
    EXPECT_TRUE(ZelPasswordHash::IsHashed(hash));
    EXPECT_TRUE(ZelPasswordHash::Matches(hash, ""));
    EXPECT_FALSE(ZelPasswordHash::Matches(hash, " "));
    // The beginning of a hash alone does not make one, so such a value is treated as a plain
    // password.
    EXPECT_FALSE(ZelPasswordHash::IsHashed("$argon2"));
    EXPECT_TRUE(ZelPasswordHash::Matches("Secret", "Secret"));
    EXPECT_FALSE(ZelPasswordHash::Matches("Secret", "secret"));
    EXPECT_FALSE(ZelPasswordHash::Matches("Secret", "Secret "));
    EXPECT_TRUE(ZelPasswordHash::Matches("", ""));
}

TEST(ZelLoginCredentialsTest, OnlyAPrivateFileOfTheUserIsRead) {
    TempDir dir;
    const std::string path = dir.File("login");
    // The first line ends with CR and LF, the second with LF alone; neither ending may become part
    // of the values, while the inner space must stay.
    WriteWholeFile(path, "Sonnex\r\npass word\n");
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    const ZelLoginCredentials credentials = ZelLoginCredentials::Read(path);
    EXPECT_EQ(credentials.name, "Sonnex");
    EXPECT_EQ(credentials.password, "pass word");

    WriteWholeFile(dir.File("name-only"), "operator");
    // Reading permission for the owner is enough, and a missing second line gives an empty
    // password.
    chmod(dir.File("name-only").c_str(), 0400);
    EXPECT_EQ(ZelLoginCredentials::Read(dir.File("name-only")).password, "");

    // The link points to the file accepted above, so its refusal is due to the link itself.
    ASSERT_EQ(symlink(path.c_str(), dir.File("link").c_str()), 0);
    WriteWholeFile(dir.File("no-name"), "\nsecret\n");
    chmod(dir.File("no-name").c_str(), 0600);
    WriteWholeFile(dir.File("shared"), "Sonnex\nsecret\n");
    // A mode of 0 means that the permissions are left as they are.
    struct Refused {
        std::string path;
        mode_t mode;
    };
    // The shared file has valid content and is refused for its mode alone: once readable by the
    // group, once writable by others. The file without a name has private permissions and is
    // refused for its empty first line.
    const Refused refused[] = {{dir.File("shared"), 0640}, {dir.File("shared"), 0602},
                               {dir.File("link"), 0},      {dir.File("missing"), 0},
                               {dir.File("no-name"), 0},   {dir.path(), 0}};
    for (const auto& c : refused) {
        // Calling chmod on the link would change its target instead, and the missing file has no
        // mode to change.
        if (c.mode)
            chmod(c.path.c_str(), c.mode);
        EXPECT_THROW(ZelLoginCredentials::Read(c.path), ZelLoginCredentials::Exception) << c.path;
    }
}

}  // namespace
