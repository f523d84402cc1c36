/*
 * Runs the built program as separate processes and checks how its copies deal with each other,
 * then checks the hand-off message by itself. The fixture writes an installation into a temporary
 * folder and points both the data root and the runtime folder there, so the copies meet at a
 * socket inside it. The tests see the program from outside: through its exit state, its log files
 * and the 4-byte answers on the socket. A test first starts one copy and waits for its
 * registration line in the main log, and only then sends messages or starts another copy. The
 * message test needs no process.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QtEndian>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "app/HandOff.h"
#include "tests/support/TempDir.h"

namespace {

using namespace std::chrono_literals;

// Starts the real program twice against one temporary data root.
class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        environment = QProcessEnvironment::systemEnvironment();
        environment.insert("SONNEX_DATA_ROOT", QString::fromStdString(root.path()));
        // SocketIn looks for the running copy's socket here. With the temporary folder in place of
        // the user's own runtime folder, a copy the user has open is not found by the test.
        environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(root.path()));
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        logFolder = root.path() + "/Quillmoor/Sonnex/Log/";

        credentials = MakeInstallation(root.path());
    }

    // An installation with a known administrator password below a data root, and a private
    // file that hands it to the program's login at start.
    static std::string MakeInstallation(const std::string& dataRoot) {
        const std::string configuration = dataRoot + "/Quillmoor/Sonnex/Configuration";
        std::filesystem::create_directories(configuration);
        WriteWholeFile(configuration + "/install.xml",
                       "<Installation>"
                       "<SettingsKey>{5D7C1A0E-0000-4000-8000-000000000001}</SettingsKey>"
                       "<SecurityKey>{5D7C1A0E-0000-4000-8000-000000000002}</SecurityKey>"
                       "<InitialPasswords><Administrator>" +
                           std::string(kAdminPassword) + "</Administrator><Operator>" +
                           kOperatorPassword + "</Operator></InitialPasswords></Installation>");
        // The file holds both passwords in plain text, so access is cut to the owner. It has to
        // exist before chmod can act on it, hence the order.
        chmod((configuration + "/install.xml").c_str(), 0600);
        const std::string login = dataRoot + "/login";
        // The user name stands on the first line and the password on the second.
        WriteWholeFile(login, std::string("Sonnex\n") + kAdminPassword + "\n");
        chmod(login.c_str(), 0600);
        return login;
    }

    // Runs after a failed assertion too, so a first copy that never got its SIGTERM does not
    // outlive the test. It covers the fixture's own process; a QProcess local to a test kills its
    // program when it is destroyed.
    void TearDown() override {
        if (first.state() != QProcess::NotRunning) {
            first.kill();
            first.waitForFinished(5000);
        }
    }

    // A failed assertion in here returns from Start alone; the calling test carries on to its next
    // check.
    void Start(QProcess& process, const QStringList& arguments) {
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(QStringLiteral(SONNEX_BINARY), arguments);
        ASSERT_TRUE(process.waitForStarted(10000));
    }

    std::string MainLog() const { return ReadWholeFile(logFolder + "SNX_Debug.txt"); }
    std::string SecurityLog() const { return ReadWholeFile(logFolder + "SNX_Sec.txt"); }

    // Reads the whole log afresh on each round, so a line written before the call counts too. The
    // limit adds up the sleeps and not the time spent reading: 30 s means at most 1500 rounds of
    // 20 ms.
    bool WaitForMainLog(const std::string& text, std::chrono::milliseconds limit = 30s) {
        for (auto waited = 0ms; waited < limit; waited += 20ms) {
            if (MainLog().find(text) != std::string::npos)
                return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }

    // The running copy's socket in a runtime folder; empty while there is none.
    static std::string SocketIn(const std::string& folder) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            const std::string name = entry.path().filename().string();
            // rfind at position 0 is a prefix test. The rest of the name up to the extension may
            // vary.
            if (name.rfind("Sonnex-711ECF4D-7A82-467c-87AB-A07BA4283E40-", 0) == 0 &&
                entry.path().extension() == ".socket")
                return entry.path().string();
        }
        return {};
    }

    // Sends raw bytes to the running copy and returns its 4-byte answer, or -1.
    int SendRaw(const QByteArray& bytes) {
        QLocalSocket socket;
        socket.connectToServer(QString::fromStdString(SocketIn(root.path())));
        if (!socket.waitForConnected(5000))
            return -1;
        socket.write(bytes);
        socket.waitForBytesWritten(5000);
        QByteArray answer;
        // The answer may arrive in pieces, so reading goes on until four bytes are there or 5
        // seconds pass with nothing new.
        while (answer.size() < 4 && socket.waitForReadyRead(5000))
            answer += socket.readAll();
        return answer.size() < 4 ? -1 : static_cast<int>(qFromLittleEndian<quint32>(answer.data()));
    }

    static constexpr const char* kAdminPassword = "Admin-Pass-7731";
    static constexpr const char* kOperatorPassword = "Operator-Pass-7732";

    TempDir root;
    std::string credentials;
    QProcessEnvironment environment;
    std::string logFolder;
    QProcess first;
};

TEST_F(SingleInstanceTest, SecondCopyHandsItsCommandLineToTheFirstAndEnds) {
    Start(first, {"--login-file=" + QString::fromStdString(credentials)});
    ASSERT_TRUE(WaitForMainLog("System - Running instance registered")) << MainLog();
    EXPECT_NE(SecurityLog().find("ZelSecurity - Login as user 'Sonnex' succeeded.\n"),
              std::string::npos);

    // A bad hand-off is refused and leaves the first copy running.
    QByteArray wrongId = HandOffMessage::Encode("x.zll");
    // The message starts with its identifier, low byte first, and Encode writes 0 there; this
    // turns it into 1. The answer 0 stands for the refusal.
    wrongId[0] = 1;
    EXPECT_EQ(SendRaw(wrongId), 0);
    QByteArray hugeLength(8, '\0');
    // Bytes 4 to 7 hold the length of the text. This header announces 2147483647 bytes and none
    // follow, so the copy has to refuse on the length alone. The log line is what proves it; the
    // answer is not looked at.
    qToLittleEndian<quint32>(0x7FFFFFFF, hugeLength.data() + 4);
    SendRaw(hugeLength);
    EXPECT_TRUE(WaitForMainLog("with a bad length"));

    const std::string list = root.path() + "/my calls.zll";
    QProcess second;
    Start(second, {QString::fromStdString(list), QStringLiteral("/p")});
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 0);
    // The path holds a space and arrives in quotes, while the plain argument /p arrives without
    // them.
    EXPECT_TRUE(WaitForMainLog("System - Got command line: '\"" + list + "\" /p'.\n")) << MainLog();
    EXPECT_EQ(first.state(), QProcess::Running);

    // A quote in a name travels escaped, so the first copy gets the whole name back.
    QProcess third;
    Start(third, {QString::fromStdString(root.path() + "/q\"x.zll")});
    ASSERT_TRUE(third.waitForFinished(30000));
    EXPECT_TRUE(
        WaitForMainLog("System - Got command line: '\"" + root.path() + "/q\\\"x.zll\"'.\n"))
        << MainLog();

    // The first copy works in another folder: a name relative to the second copy's folder
    // arrives as the absolute path of the file it means.
    QProcess fourth;
    // Must be set before Start, as a process takes its folder at launch. The first copy keeps the
    // folder of the test itself.
    fourth.setWorkingDirectory(QString::fromStdString(root.path()));
    Start(fourth, {QStringLiteral("relative list.zll")});
    ASSERT_TRUE(fourth.waitForFinished(30000));
    EXPECT_TRUE(
        WaitForMainLog("System - Got command line: '\"" + root.path() + "/relative list.zll\"'.\n"))
        << MainLog();

    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(20000));
    // QProcess reports a program ended by an unhandled signal as CrashExit, so NormalExit shows
    // that SIGTERM led to an orderly end.
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);

    // Start and end banners in both logs.
    for (const std::string& log : {MainLog(), SecurityLog()}) {
        EXPECT_NE(log.find("Sonnex 2 Version 2.0.0.1 starting up.\n"), std::string::npos) << log;
        EXPECT_NE(log.find("Sonnex 2 application ended.\n"), std::string::npos) << log;
        EXPECT_NE(log.find(std::string(80, '*') + "\n"), std::string::npos);
    }
    // No password reaches either log.
    for (const std::string& log : {MainLog(), SecurityLog()}) {
        EXPECT_EQ(log.find(kAdminPassword), std::string::npos);
        EXPECT_EQ(log.find(kOperatorPassword), std::string::npos);
    }
    // The second copy wrote nothing of its own.
    const std::string log = MainLog();
    // First and last occurrence being the same means there is exactly one. Both would also match
    // if there were none, but the banner check above rules that out.
    EXPECT_EQ(log.find("starting up."), log.rfind("starting up."));
}

// A copy on another data root is another installation's program: it runs beside the first
// instead of handing its work over, though both share the user's runtime folder.
TEST_F(SingleInstanceTest, CopiesOnTwoDataRootsRunSideBySide) {
    Start(first, {"--login-file=" + QString::fromStdString(credentials)});
    ASSERT_TRUE(WaitForMainLog("System - Running instance registered")) << MainLog();

    TempDir otherRoot;
    const std::string otherLogin = MakeInstallation(otherRoot.path());
    QProcess other;
    // The copied environment keeps the first root as the runtime folder, so only the data root
    // tells the two programs apart. Start would set the fixture's environment, which is why this
    // process is set up by hand.
    QProcessEnvironment otherEnvironment = environment;
    otherEnvironment.insert("SONNEX_DATA_ROOT", QString::fromStdString(otherRoot.path()));
    other.setProcessEnvironment(otherEnvironment);
    other.setProcessChannelMode(QProcess::ForwardedChannels);
    other.start(QStringLiteral(SONNEX_BINARY),
                {"--login-file=" + QString::fromStdString(otherLogin)});
    ASSERT_TRUE(other.waitForStarted(10000));
    const std::string otherLog = otherRoot.path() + "/Quillmoor/Sonnex/Log/SNX_Debug.txt";
    bool registered = false;
    // WaitForMainLog reads the first copy's log, so the other log needs a loop of its own.
    for (auto waited = 0ms; waited < 30s && !registered; waited += 50ms) {
        registered = ReadWholeFile(otherLog).find("System - Running instance registered") !=
                     std::string::npos;
        if (!registered)
            std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(registered) << ReadWholeFile(otherLog);
    // A copy that hands its work over ends by itself, as in the test above; this one has to stay.
    EXPECT_EQ(other.state(), QProcess::Running);
    EXPECT_EQ(MainLog().find("System - Got command line"), std::string::npos);

    other.kill();
    other.waitForFinished(5000);
}

TEST(HandOffTest, MessagesRoundTripAndMalformedOnesAreRejected) {
    const QString line = QStringLiteral("\"/rec/Ärger 1.zll\" /p");
    const QByteArray bytes = HandOffMessage::Encode(line);
    // The text travels as UTF-16 with a closing zero: 21 characters give (21 + 1) * 2 = 44 bytes.
    // The length does not count the 8-byte header.
    EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 4), (line.size() + 1) * 2);
    const auto message = HandOffMessage::Decode(bytes);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->identifier, 0u);
    EXPECT_EQ(message->CommandLine(), line);

    // The header still announces 44 bytes but 43 are left.
    EXPECT_FALSE(HandOffMessage::Decode(bytes.left(bytes.size() - 1)));  // short
    EXPECT_FALSE(HandOffMessage::Decode(bytes.left(6)));                 // no header
    // Three bytes cannot be whole 16-bit units.
    const HandOffMessage oddLength{0, QByteArray("a\0b", 3)};
    EXPECT_FALSE(oddLength.CommandLine());
    const HandOffMessage noTerminator{0, QByteArray("a\0b\0", 4)};
    EXPECT_FALSE(noTerminator.CommandLine());
    // A lone terminator is a valid empty command line, not a malformed one.
    const HandOffMessage empty{0, QByteArray("\0\0", 2)};
    EXPECT_EQ(empty.CommandLine(), QString());
}

}  // namespace
