/*
 * Checks the container format of a recording: an eight-byte file prefix followed by chunks, each a
 * four-byte tag, a size and data padded to a multiple of 16. Most tests build a file byte by byte
 * with the fixture helpers, work on it through ZelFile and compare the whole file with the
 * expected bytes. Chunk data and header edits wait in memory for Save, while RemoveChunk changes
 * the file at once. Open, Save and GetAudio report failure by returning false, whereas the calls
 * on single chunks throw.
 */
#include <functional>

#include "ZelTestBase.h"
#include "recording/ZelPayload.h"

namespace {

using namespace fixture;

const std::string kHeader = HeaderXml("time=\"1700000000\" format=\"7\"", "hello");

// Turns the exception into its message, so that a test can compare the exact text. If nothing is
// thrown, the fixed text at the end makes that comparison fail with a readable reason.
std::string ThrownText(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(nothing thrown)";
}

std::string Repeat(const std::string& part, int times) {
    std::string s;
    for (int i = 0; i < times; ++i)
        s += part;
    return s;
}

// The elements are left open on purpose. At three bytes a level, 200000 levels take 600000 bytes,
// far below the 16 MiB header limit, so such a header has to be refused for its depth and not for
// its size.
std::string Nested(int depth) {
    std::string s;
    for (int i = 0; i < depth; ++i)
        s += "<a>";
    return s;
}

class ZelContainerTest : public ZelTest {};

TEST_F(ZelContainerTest, MinimalFileOpensButHasNoAudio) {
    const std::string path = Write(V6({Chunk("HDR1", kHeader)}));
    ZelFile file;
    ASSERT_TRUE(file.Open(path));
    EXPECT_EQ(file.GetLoadedGeneration(), 6);
    EXPECT_FALSE(file.IsEncrypted());
    EXPECT_EQ(file.GetTime(), 1700000000);
    EXPECT_EQ(file.GetHeaderTree().get<std::string>("comment"), "hello");
    EXPECT_FALSE(file.IsHeaderDirty());
    std::vector<uint8_t> raw;
    // The same missing chunk shows up in two ways: GetRawAudio throws, while Save catches the
    // error, logs it with the path and returns false. Save needs a WAVE chunk even though nothing
    // was changed.
    EXPECT_EQ(ThrownText([&] { file.GetRawAudio(raw); }), "GetRawAudio - no WAVE chunk");
    EXPECT_FALSE(file.Save());
    EXPECT_NE(LastLogLine().find("*** ERROR *** ZelFile: Can't save file " + path +
                                 ". Error: SaveBufferedAudio - no WAVE chunk"),
              std::string::npos)
        << LastLogLine();
}

TEST_F(ZelContainerTest, DamagedFilesFailToOpenWithTheirReason) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* error;
    };
    // The order of the checks decides which message a file gets. A bad prefix is reported before
    // any chunk is looked at, then come bad or repeated tags, and the header text is examined
    // last. In the size case, kHeader is 101 bytes and the padding 16 << 20 = 16777216, which
    // gives the 16777317 in the message. The header that starts with zero needs its explicit
    // length of 5, as the string would otherwise end at that first byte.
    const Case cases[] = {
        {"invalid tag", V6({Chunk("HDR1", kHeader), Chunk("WA-E", "xx")}),
         "LoadChunkInfo - invalid tag"},
        {"repeated tag", V6({Chunk("HDR1", kHeader), Chunk("HDR1", kHeader)}),
         "Chunk already exists (HDR1)"},
        {"wrong magic", "ZEL7" + U32(0) + Chunk("HDR1", kHeader),
         "LoadChunkInfo - not a zel v6 file"},
        {"non-zero second word", "ZEL6" + U32(1) + Chunk("HDR1", kHeader),
         "LoadChunkInfo - not a zel v6 file"},
        {"empty file", "", "LoadChunkInfo - not a zel v6 file"},
        {"no header chunk", V6({Chunk("WAVE", "abc")}), "LoadChunk - chunk does not exist (HDR1)"},
        {"empty header", V6({Chunk("HDR1", "")}), "LoadHeader - XML header is empty"},
        {"header text starts with zero", V6({Chunk("HDR1", std::string("\0<a/>", 5))}),
         "LoadHeader - Can't decrypt XML header."},
        {"header not XML", V6({Chunk("HDR1", "not xml")}), "LoadHeader - Can't read XML header."},
        {"header nested beyond reason", V6({Chunk("HDR1", Nested(200000))}),
         "LoadHeader - Can't read XML header."},
        // "/>" in a comment once fooled the nesting check into letting the reader recurse.
        {"nesting hidden behind '/>' in a comment",
         V6({Chunk("HDR1", "<!--" + Repeat("/>", 30000) + "-->" + Nested(30000))}),
         "LoadHeader - Can't read XML header."},
        {"header past any real one", V6({Chunk("HDR1", kHeader + std::string(16u << 20, ' '))}),
         "LoadHeader - the XML header is 16777317 bytes, more than the 16 MiB allowed."},
        {"key record past any real one",
         V6({Chunk("ENC1", std::string(8192, '\2')), Chunk("HDR1", kHeader)}),
         "LoadHeader - Can't read ENC header."},
        // So did a quote, which the reader ignores outside attribute values.
        {"nesting hidden behind a quote in a declaration",
         V6({Chunk("HDR1", "<!x \">" + Nested(200000) + "\">")}),
         "LoadHeader - Can't read XML header."},
        {"nesting hidden behind a quote in an element name",
         V6({Chunk("HDR1", "<h\">" + Nested(200000) + "</h\">")}),
         "LoadHeader - Can't read XML header."},
    };
    for (const auto& c : cases) {
        const std::string path = Write(c.bytes);
        EXPECT_EQ(OpenError(path), c.error) << c.what;
    }
}

// Opening reads a recording's first 4 KiB at once: chunks that lie across that boundary, and
// files that end around it, read as any other.
TEST_F(ZelContainerTest, ChunksAndFileEndsAroundTheFirstReadOpenAlike) {
    const std::string wave(64, '\x33');
    // The header's 101 bytes are padded to 112, so WAVE data starts at 144 plus the padded note
    // length. A note of 3900 bytes is padded to 3904 and puts it at 4048; 3995 is padded to 4000
    // and puts it at 4144. The data thus starts before, exactly at and after byte 4096.
    for (size_t note = 3900; note < 4000; note += 5) {
        const std::string bytes = V6(
            {Chunk("HDR1", kHeader), Chunk("NOTE", std::string(note, 'n')), Chunk("WAVE", wave)});
        const size_t waveStart = bytes.size() - wave.size();
        for (const size_t length : {bytes.size(), size_t{4095}, size_t{4096}, size_t{4097}}) {
            // A cut at or before the start of the WAVE data would leave none of it, or not even
            // the chunk's tag, which is a different case.
            if (length <= waveStart || length > bytes.size())
                continue;
            const std::string path = Write(bytes.substr(0, length));
            ZelFile file;
            ASSERT_TRUE(file.Open(path)) << note << " " << length;
            EXPECT_EQ(file.GetChunkNames(), (std::vector<std::string>{"HDR1", "NOTE", "WAVE"}));
            std::vector<uint8_t> raw;
            file.GetRawAudio(raw);
            // The chunk still claims 64 bytes, but just those present may be returned. With the
            // data at 4048 and the file cut at 4096, that is 48.
            EXPECT_EQ(raw, Vec(wave.substr(0, length - waveStart))) << note << " " << length;
        }
    }
}

// A crashed writer: the file ends inside the last chunk, or carries a few stray bytes. What is
// there opens, and the next save leaves a well-formed file.
TEST_F(ZelContainerTest, TruncatedTailStillOpensAndSaveRepairsIt) {
    const std::string wave(1000, '\x55');
    std::string bytes = V6({Chunk("HDR1", kHeader), Chunk("WAVE", wave)});
    // The 1000 bytes of audio are padded to 1008, so this removes the whole data area and puts
    // back its first 700 bytes. The chunk's size field still says 1000.
    const std::string path = Write(bytes.substr(0, bytes.size() - 1008 + 700));
    {
        ZelFile file;
        ASSERT_TRUE(file.Open(path));
        std::vector<uint8_t> raw;
        file.GetRawAudio(raw);
        EXPECT_EQ(raw, Vec(wave.substr(0, 700)));
        file.SetChunkData("LOG1", zelpayload::Compress("opened"));
        ASSERT_TRUE(file.Save());
    }
    const std::string saved = ReadWholeFile(path);
    // The save corrects the WAVE size to 700 and pads the data to 704 before the new chunk
    // follows. Without that, a reader would take the LOG1 bytes for audio.
    EXPECT_EQ(saved, V6({Chunk("HDR1", kHeader), Chunk("WAVE", wave.substr(0, 700)),
                         Chunk("LOG1", Str(zelpayload::Compress("opened")))}));

    // A few stray bytes after the last chunk are ignored and cut at the next save.
    const std::string clean = V6({Chunk("HDR1", kHeader), Chunk("WAVE", wave)});
    // Three bytes are too few for a chunk's tag and size, so they cannot be read as another chunk.
    const std::string stray = Write(clean + "ZEL", "stray.zel");
    ZelFile file;
    ASSERT_TRUE(file.Open(stray));
    // Sets the same audio again, which gives the save something to write without changing the
    // expected content.
    file.SetChunkData("WAVE", Vec(wave));
    ASSERT_TRUE(file.Save());
    file.Close(false);
    EXPECT_EQ(ReadWholeFile(stray), clean);
}

TEST_F(ZelContainerTest, GrowingAMiddleChunkMovesTheLaterOnesAndAppendsIt) {
    const std::string wave(100, 'w'), other(40, 'x');
    const std::string path =
        Write(V6({Chunk("HDR1", kHeader), Chunk("WAVE", wave), Chunk("XTRA", other)}));
    ZelFile file;
    ASSERT_TRUE(file.Open(path));
    // The comment grows from 5 to 42 characters, so the header no longer fits the 112 bytes
    // reserved for its old 101.
    const std::string bigger =
        HeaderXml("time=\"1700000000\" format=\"7\"", "a much longer comment that needs more room");
    file.SetChunkData("HDR1", Vec(bigger));  // raw replacement of the header bytes
    ASSERT_TRUE(file.Save());
    EXPECT_EQ(ReadWholeFile(path),
              V6({Chunk("WAVE", wave), Chunk("XTRA", other), Chunk("HDR1", bigger)}));
    // The names follow the order in the file, so HDR1 is now last. Code must find the header by
    // its tag and not expect it at the front.
    EXPECT_EQ(file.GetChunkNames(), (std::vector<std::string>{"WAVE", "XTRA", "HDR1"}));

    // Within the same multiple of 16 it is rewritten in place.
    const std::string wave2(110, 'v');
    file.SetChunkData("WAVE", Vec(wave2));
    ASSERT_TRUE(file.Save());
    file.Close(false);
    EXPECT_EQ(ReadWholeFile(path),
              V6({Chunk("WAVE", wave2), Chunk("XTRA", other), Chunk("HDR1", bigger)}));
}

TEST_F(ZelContainerTest, HeaderEditsReachTheFileOnlyThroughSave) {
    const std::string original = V6({Chunk("HDR1", kHeader), Chunk("WAVE", "abc")});
    const std::string path = Write(original);
    {
        ZelFile file;
        ASSERT_TRUE(file.Open(path));
        // Setting the value it already has must not mark the header as changed.
        file.SetTime(1700000000);  // unchanged value: stays clean
        EXPECT_FALSE(file.IsHeaderDirty());
        file.SetTime(1800000000);
        EXPECT_TRUE(file.IsHeaderDirty());
        // Close(true) returns true here although the edit is lost. A caller that wants to keep a
        // header change has to call Save itself.
        EXPECT_TRUE(file.Close(true));  // a header edit alone does not save
    }
    EXPECT_EQ(ReadWholeFile(path), original);
    ZelFile file;
    ASSERT_TRUE(file.Open(path));
    file.SetTime(1800000000);
    ASSERT_TRUE(file.Save());
    file.Close(false);
    // The same object is opened again after Close, so the time has to come from the file and not
    // from the earlier edit.
    ASSERT_TRUE(file.Open(path));
    EXPECT_EQ(file.GetTime(), 1800000000);
    EXPECT_EQ(file.GetHeaderTree().get<std::string>("Comment"), "hello");
    // The same length: rewritten in place.
    EXPECT_EQ(ReadWholeFile(path),
              V6({Chunk("HDR1", HeaderXml("time=\"1800000000\" format=\"7\"", "hello")),
                  Chunk("WAVE", "abc")}));
}

TEST_F(ZelContainerTest, DeletingChunksKeepsTheFileExact) {
    const std::string a(20, 'a'), b(33, 'b'), c(5, 'c');
    const std::string path =
        Write(V6({Chunk("HDR1", kHeader), Chunk("AAAA", a), Chunk("BBBB", b), Chunk("CCCC", c)}));
    ZelFile file;
    ASSERT_TRUE(file.Open(path));
    // No Save follows: the file on disk is compared right after the call, and it must already be
    // well formed.
    file.RemoveChunk("CCCC");  // the last one: the file just gets shorter
    EXPECT_EQ(ReadWholeFile(path),
              V6({Chunk("HDR1", kHeader), Chunk("AAAA", a), Chunk("BBBB", b)}));
    file.RemoveChunk("AAAA");  // a middle one: later chunks move down
    EXPECT_EQ(ReadWholeFile(path), V6({Chunk("HDR1", kHeader), Chunk("BBBB", b)}));
    std::vector<uint8_t> data;
    // BBBB has just moved down in the file, so this fails if the object still uses the chunk's old
    // position.
    file.GetChunkData("BBBB", data);
    EXPECT_EQ(Str(data), b);

    EXPECT_EQ(ThrownText([&] { file.RemoveChunk("HDR1"); }), "Can't remove header");
    EXPECT_EQ(ThrownText([&] { file.RemoveChunk("NONE"); }),
              "zel6.DeleteChunk - Chunk not found (NONE)");
    EXPECT_EQ(ThrownText([&] { file.GetChunkData("NONE", data); }),
              "GetChunkData - chunk does not exist (NONE)");
    // The vector held the contents of BBBB before the failed call. It must come back empty, so
    // that a caller who catches the error does not go on with another chunk's data.
    EXPECT_TRUE(data.empty());
    EXPECT_EQ(ThrownText([&] { file.LoadChunk("NONE"); }), "Chunk does not exist (NONE)");
    EXPECT_EQ(ThrownText([&] { file.CreateChunk("TOOLONG"); }), "Chunk name must be 4 bytes long");
    EXPECT_EQ(ThrownText([&] { file.CreateChunk("BBBB"); }), "Chunk already exists (BBBB)");
    // Tags may hold bytes that would spoil a log line. Such a byte is shown as a backslash, x and
    // two upper-case hex digits, so the line feed becomes \x0A.
    EXPECT_EQ(ZelFile::ChunkLabel(std::string("A\nB\xFF", 4)), "A\\x0AB\\xFF");
}

TEST_F(ZelContainerTest, NewChunksArePaddedAndAppended) {
    const std::string path = Write(V6({Chunk("HDR1", kHeader), Chunk("WAVE", "abc")}));
    const auto before = ReadWholeFile(path).size();
    ZelFile file;
    ASSERT_TRUE(file.Open(path));
    file.SetChunkData("ODD1", Vec(std::string(17, 'z')));
    ASSERT_TRUE(file.Save());
    const std::string saved = ReadWholeFile(path);
    // Eight bytes for tag and size, then 17 bytes of data padded to 32. The size field keeps the
    // real 17, which is how a reader knows where the data ends and the zeros begin.
    ASSERT_EQ(saved.size(), before + 8 + 32);
    EXPECT_EQ(saved.substr(before),
              "ODD1" + U32(17) + std::string(17, 'z') + std::string(15, '\0'));
}

TEST_F(ZelContainerTest, CompressedPayloadsRoundTripAndRejectDamage) {
    std::string text;
    // The empty string matters here: its payload must still decompress successfully, so that an
    // empty text can be told from a damaged one.
    for (const std::string& s :
         {std::string(), std::string("log line\n"), std::string(5000, 'q')}) {
        ASSERT_TRUE(zelpayload::Decompress(zelpayload::Compress(s), text));
        EXPECT_EQ(text, s);
    }
    auto payload = zelpayload::Compress("some text");
    EXPECT_FALSE(zelpayload::Decompress({1, 0, 0, 0}, text));  // shorter than 5 bytes
    // The payload starts with the text's length in four bytes, lowest first. Here it claims 3
    // while the data unpacks to the 9 bytes of "some text", and the mismatch must be noticed.
    auto wrongLength = payload;
    wrongLength[0] = 3;
    EXPECT_FALSE(zelpayload::Decompress(wrongLength, text));
    auto huge = payload;
    huge[3] = 0x7F;  // claims 2 GB
    EXPECT_FALSE(zelpayload::Decompress(huge, text));
    // Byte 6 lies behind the four length bytes, so this damages the compressed data itself while
    // the claimed length stays right.
    auto broken = payload;
    broken[6] ^= 0xFF;
    EXPECT_FALSE(zelpayload::Decompress(broken, text));
    // The loop left 5000 letters in the text, so an empty string shows that a failed call does not
    // leave the old contents behind.
    EXPECT_TRUE(text.empty());
}

TEST_F(ZelContainerTest, AudioGoesThroughTheHeadersCodec) {
    struct Case {
        uint32_t format;
        size_t rawBytes, samples;
        bool canEncode;
    };
    // For format 49 the 100 bytes hold three whole frames of 33, each giving 160 samples, so 480
    // come out and the last byte is unused. Format 17 can be decoded but has no encoder, so
    // SetAudio must return false for it.
    const Case cases[] = {
        {7, 800, 800, true}, {6, 800, 800, true}, {49, 100, 480, true}, {17, 1000, 1512, false}};
    for (const auto& c : cases) {
        std::string raw(c.rawBytes, '\0');
        // A GSM frame has to begin with the bits of 0xD, so each 33rd byte is set to 0xD3. The
        // other formats get the same pattern, as they do not depend on it.
        for (size_t i = 0; i < raw.size(); ++i)
            raw[i] = static_cast<char>(i % 33 ? i : 0xD3);
        const std::string path =
            Write(V6({Chunk("HDR1", HeaderXml("format=\"" + std::to_string(c.format) + "\"")),
                      Chunk("WAVE", raw)}),
                  "audio" + std::to_string(c.format) + ".zel");
        ZelFile file;
        ASSERT_TRUE(file.Open(path));
        std::vector<int16_t> samples;
        ASSERT_TRUE(file.GetAudio(samples)) << c.format;
        EXPECT_EQ(samples.size(), c.samples) << c.format;
        EXPECT_EQ(file.SetAudio(std::vector<int16_t>(330, 100)), c.canEncode) << c.format;
    }
    const std::string path =
        Write(V6({Chunk("HDR1", HeaderXml("format=\"8\"")), Chunk("WAVE", "a")}));
    ZelFile file;
    ASSERT_TRUE(file.Open(path));
    std::vector<int16_t> samples;
    // CreateCodec throws for an unknown format. GetAudio turns that into a log line and false,
    // while a direct call passes the exception on.
    EXPECT_FALSE(file.GetAudio(samples));
    EXPECT_NE(LastLogLine().find("Error: CreateCodec - unsupported audio format"),
              std::string::npos);
    EXPECT_EQ(ThrownText([] { ZelFile::CreateCodec(8); }),
              "CreateCodec - unsupported audio format");

    // Replacing the audio drops samples after the last whole block.
    const std::string gsm =
        Write(V6({Chunk("HDR1", HeaderXml("format=\"49\"")), Chunk("WAVE", "")}), "gsm.zel");
    ZelFile g;
    ASSERT_TRUE(g.Open(gsm));
    // 330 samples are two blocks of 160 and 10 left over. The two blocks take 33 bytes each, which
    // gives the 66 below. The empty WAVE chunk is enough for this, and the new audio can be read
    // back before a save.
    ASSERT_TRUE(g.SetAudio(std::vector<int16_t>(330, 100)));
    std::vector<uint8_t> raw;
    g.GetRawAudio(raw);
    EXPECT_EQ(raw.size(), 66u);
}

// A tag that the program has no use for must be kept with its data. This one also shows that a
// space, a digit and a lower-case letter are allowed, unlike the hyphen in the damaged files
// above.
TEST_F(ZelContainerTest, UnknownChunksSurviveMoves) {
    const std::string odd = std::string("\x01\x02\x03", 3);
    const std::string path =
        Write(V6({Chunk("HDR1", kHeader), Chunk("Q 9z", odd), Chunk("WAVE", "abc")}));
    ZelFile file;
    ASSERT_TRUE(file.Open(path));
    // The 40 spaces bring the header to 141 bytes, more than its 112, so the save moves it to the
    // end. Removing WAVE then moves the header down again, and the unknown chunk has to come
    // through both moves unchanged.
    file.SetChunkData("HDR1", Vec(kHeader + std::string(40, ' ')));
    ASSERT_TRUE(file.Save());
    file.RemoveChunk("WAVE");
    file.Close(false);
    EXPECT_EQ(ReadWholeFile(path),
              V6({Chunk("Q 9z", odd), Chunk("HDR1", kHeader + std::string(40, ' '))}));
}

}  // namespace
