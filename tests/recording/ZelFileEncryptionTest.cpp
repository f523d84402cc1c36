/*
 * Checks the encryption of recordings at two levels: CQmAESCipher against the openssl command
 * line, and ZelFile through the bytes it leaves on disk. Most tests build a file with
 * EncryptedFile, name the pass phrases with Keys (those to read with, the current one, the policy
 * mode), then open, change and save it. Keys comes before each Open, because the same file opens
 * or fails by the phrases set at the time. The fixture's Encrypt supplies the expected ciphertext.
 */
#include <cstdlib>

#include "ZelTestBase.h"
#include "crypto/CQmAESCipher.h"

namespace {

using namespace fixture;

const std::string kHeader = HeaderXml("time=\"1700000000\" format=\"7\"", "secret call");
const std::string kEnc1 = U32(2) + U32(4096);

// 5000 bytes make a segment of 4096 and a rest of 904, which is no multiple of the 16-byte AES
// block, so both splitting and padding are exercised.
std::string Wave() {
    std::string wave(5000, '\0');
    for (size_t i = 0; i < wave.size(); ++i)
        wave[i] = static_cast<char>(i * 7);
    return wave;
}

std::string EncryptedFile(const std::string& passPhrase) {
    return V6({EncryptedChunk("HDR1", kHeader, passPhrase), Chunk("ENC1", kEnc1),
               EncryptedChunk("WAVE", Wave(), passPhrase)});
}

class ZelEncryptionTest : public ZelTest {};

// The 32 hex digits of the digest serve as the key in text form, so their case matters: an 'F' in
// place of an 'f' is another key.
TEST_F(ZelEncryptionTest, KeyStringFollowsTheFixedCasePattern) {
    // MD5("abc") = 900150983cd24fb0d6963f7d28e17f72
    EXPECT_EQ(CQmAESCipher().KeyString("abc"), "900150983CD24fB0D6963f7d28E17F72");
    EXPECT_EQ(CQmAESCipher().KeyString(""), KeyString(""));
}

TEST_F(ZelEncryptionTest, OneSegmentMatchesOpenSslsCommandLine) {
    // Exactly one segment and a multiple of 16, so -nopad accepts it and the output has the
    // input's length. A longer input would not compare: openssl chains through the whole file,
    // while the cipher starts again at each segment.
    std::string plain(4096, '\0');
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = static_cast<char>(i * 13 + 1);
    const auto ours = CQmAESCipher().EncryptChunkPayload(Vec(plain), "pass phrase", 2);

    const std::string key = CQmAESCipher().KeyString("pass phrase");
    std::string hexKey;
    // openssl takes the key in hex, so each of the 32 key characters is written as its byte value:
    // '9' becomes 39, giving 64 digits in all.
    for (unsigned char c : key) {
        char two[3];
        snprintf(two, sizeof two, "%02x", c);
        hexKey += two;
    }
    WriteWholeFile(dir.File("plain.bin"), plain);
    const std::string command = "openssl enc -aes-256-cbc -nopad -K " + hexKey + " -iv " +
                                std::string(32, '0') + " -in " + dir.File("plain.bin") + " -out " +
                                dir.File("cipher.bin");
    ASSERT_EQ(std::system(command.c_str()), 0) << "the openssl command line is needed";
    EXPECT_EQ(Str(ours), ReadWholeFile(dir.File("cipher.bin")));

    std::vector<uint8_t> back = CQmAESCipher().DecryptChunkPayload(ours, "pass phrase", 2);
    EXPECT_EQ(Str(back), plain);
}

TEST_F(ZelEncryptionTest, ChunksAreEncryptedInIndependentSegments) {
    Keys({"old"}, "", 0);
    const std::string path = Write(EncryptedFile("old"));
    ZelFile file;
    ASSERT_TRUE(file.Open(path));
    EXPECT_TRUE(file.IsEncrypted());
    std::vector<uint8_t> data;
    file.GetRawAudio(data);
    EXPECT_EQ(Str(data), Wave());

    const std::string odd(17, 'o'), big = Wave();
    file.SetChunkData("ODD1", Vec(odd));
    file.SetChunkData("BIG1", Vec(big));
    ASSERT_TRUE(file.Save());
    file.Close(false);

    const std::string saved = ReadWholeFile(path);
    const std::string key = KeyString("old");
    // Tag order: BIG1 before ODD1, both after the existing chunks.
    const std::string bigStored = saved.substr(saved.size() - (8 + 5008) - (8 + 32), 8 + 5008);
    // The length field holds the unpadded 5000 although 5008 bytes follow; it is what tells the
    // data from the padding.
    EXPECT_EQ(bigStored.substr(0, 8), "BIG1" + U32(5000));
    EXPECT_EQ(bigStored.substr(8, 4096), Encrypt(key, 2, big.substr(0, 4096), 4096));
    // The remaining 904 bytes are encrypted by a separate call, so a match shows that nothing of
    // the first segment is chained into the second.
    EXPECT_EQ(bigStored.substr(8 + 4096), Encrypt(key, 2, big.substr(4096), 4096));  // 912
    EXPECT_EQ(saved.substr(saved.size() - 40), "ODD1" + U32(17) + Encrypt(key, 2, odd, 4096));

    ASSERT_TRUE(file.Open(path));
    file.GetChunkData("ODD1", data);
    EXPECT_EQ(Str(data), odd);
    file.GetChunkData("BIG1", data);
    EXPECT_EQ(Str(data), big);
}

TEST_F(ZelEncryptionTest, TriesEveryConfiguredPassPhrase) {
    const std::string path = Write(EncryptedFile("second"));
    Keys({"first", "second"}, "", 0);
    ZelFile file;
    ASSERT_TRUE(file.Open(path));
    EXPECT_EQ(file.GetReadPassPhrase(), "second");
    EXPECT_EQ(file.GetHeaderTree().get<std::string>("Comment"), "secret call");
    file.Close(false);

    Keys({"first"}, "", 0);
    EXPECT_EQ(OpenError(path), "Decryption error");
    EXPECT_EQ(LastLogLine().find("first"), std::string::npos) << "pass phrases are never logged";
    ZelFile failed;
    EXPECT_FALSE(failed.Open(path));
    EXPECT_TRUE(failed.IsEncrypted()) << "a file that failed to decrypt still reports encryption";
}

// The pass phrase is right, so the failure comes from ENC1, which has 4 bytes here where the other
// tests store 8.
TEST_F(ZelEncryptionTest, ShortEncryptionChunkFailsTheOpen) {
    const std::string path = Write(
        V6({EncryptedChunk("HDR1", kHeader, "old"), Chunk("ENC1", U32(2)), Chunk("WAVE", "abc")}));
    Keys({"old"}, "", 0);
    EXPECT_EQ(OpenError(path), "LoadHeader - Can't read ENC header.");
}

// What a save does to a file, by policy mode, for an encrypted and a plain file, with and
// without a current pass phrase: it keeps its own ("old"), takes the current one ("cur") or is
// written plain.
TEST_F(ZelEncryptionTest, SavePolicyByMode) {
    struct Case {
        int mode;
        bool encrypted, current;
        const char* result;
    };
    // Read by mode: 0 keeps an encrypted file's phrase and encrypts a plain file if there is a
    // current phrase; 1 leaves either kind as it is; 2 moves an encrypted file to the current
    // phrase, or to plain without one, and leaves plain files plain; 3 goes by the current phrase
    // alone.
    const Case cases[] = {
        {0, true, true, "old"},     {0, false, true, "cur"},    {0, true, false, "old"},
        {0, false, false, "plain"}, {1, true, true, "old"},     {1, false, true, "plain"},
        {1, true, false, "old"},    {1, false, false, "plain"}, {2, true, true, "cur"},
        {2, false, true, "plain"},  {2, true, false, "plain"},  {2, false, false, "plain"},
        {3, true, true, "cur"},     {3, false, true, "cur"},    {3, true, false, "plain"},
        {3, false, false, "plain"},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string label = "mode " + std::to_string(c.mode) +
                                  (c.encrypted ? " encrypted" : " plain") +
                                  (c.current ? " with current" : " without current");
        const std::string path =
            Write(c.encrypted ? EncryptedFile("old")
                              : V6({Chunk("HDR1", kHeader), Chunk("WAVE", Wave())}),
                  "policy" + std::to_string(n++) + ".zel");
        Keys({"old", "cur"}, c.current ? "cur" : "", c.mode);
        {
            ZelFile file;
            ASSERT_TRUE(file.Open(path)) << label;
            file.SetChunkData("LOG1", Vec("bookmark added"));
            ASSERT_TRUE(file.Save()) << label;
        }
        const std::string saved = ReadWholeFile(path);
        const bool hasEnc = saved.find("ENC1") != std::string::npos;
        std::string result = "plain";
        if (hasEnc) {
            // One phrase is offered at a time, so a successful open names the key in use. A file
            // that opened with both would give "both?", which matches no expected result.
            Keys({"old"}, "", 0);
            if (OpenError(path).empty())
                result = "old";
            Keys({"cur"}, "", 0);
            if (OpenError(path).empty())
                result = result == "old" ? "both?" : "cur";
        } else {
            EXPECT_NE(saved.find("secret call"), std::string::npos) << label;
        }
        EXPECT_EQ(result, c.result) << label;

        // Whatever happened, the recording still opens with its audio and the new chunk.
        Keys({"old", "cur"}, "", 0);
        ZelFile file;
        ASSERT_TRUE(file.Open(path)) << label;
        std::vector<uint8_t> data;
        file.GetRawAudio(data);
        EXPECT_EQ(Str(data), Wave()) << label;
        file.GetChunkData("LOG1", data);
        EXPECT_EQ(Str(data), "bookmark added") << label;
        EXPECT_EQ(file.IsEncrypted(), std::string(c.result) != "plain") << label;
    }
}

// Mode 2 re-encrypts an old file entirely; afterwards the old pass phrase is not needed.
TEST_F(ZelEncryptionTest, ReencryptedFileNeedsOnlyTheNewPassPhrase) {
    const std::string path = Write(EncryptedFile("old"));
    Keys({"old"}, "new", 2);
    {
        ZelFile file;
        ASSERT_TRUE(file.Open(path));
        file.SetTime(1700000001);
        ASSERT_TRUE(file.Save());
    }
    const std::string saved = ReadWholeFile(path);
    // The first 64 bytes, four AES blocks, of the audio as the old key encrypts it. The save
    // changed just the time, so finding them would mean that the audio was left as it stood.
    EXPECT_EQ(saved.find(Encrypt(KeyString("old"), 2, Wave(), 4096).substr(0, 64)),
              std::string::npos)
        << "no chunk may stay under the old key";
    Keys({"new"}, "", 0);
    ZelFile file;
    ASSERT_TRUE(file.Open(path));
    EXPECT_EQ(file.GetTime(), 1700000001);
    std::vector<uint8_t> data;
    file.GetRawAudio(data);
    EXPECT_EQ(Str(data), Wave());
}

}  // namespace
