#pragma once

#include <gtest/gtest.h>

#include "ZelFixtures.h"
#include "core/QmLogger.h"
#include "crypto/ZelKeyStore.h"
#include "recording/ZelFile.h"
#include "tests/support/TempDir.h"

// A temporary folder and an empty key store (mode 0) for each test.
class ZelTest : public ::testing::Test {
protected:
    void SetUp() override {
        Keys({}, "", 0);
        MainLog()->SetFolder(dir.path());
        MainLog()->SetLineCallback([](const std::string& line) { LastLogLine() = line; });
    }
    void TearDown() override {
        Keys({}, "", 0);
        MainLog()->SetLineCallback(nullptr);
    }

    static void Keys(const std::vector<std::string>& decryption, const std::string& current,
                     int mode) {
        ZelKeyStore::Get().SetDecryptionPassPhrases(decryption);
        ZelKeyStore::Get().SetEncryptionPassPhrase(current);
        ZelKeyStore::Get().SetPolicyMode(mode);
    }

    std::string Write(const std::string& bytes, const std::string& name = "call.zel") {
        const std::string path = dir.File(name);
        WriteWholeFile(path, bytes);
        return path;
    }

    static std::vector<uint8_t> Vec(const std::string& s) { return {s.begin(), s.end()}; }
    static std::string Str(const std::vector<uint8_t>& v) { return {v.begin(), v.end()}; }

    // The error text of a failed open; empty when the file opens.
    static std::string OpenError(const std::string& path) {
        ZelFile file;
        if (file.Open(path))
            return "";
        const std::string& line = LastLogLine();
        const size_t at = line.find(". Error: ");
        return at == std::string::npos ? line : line.substr(at + 9, line.size() - at - 10);
    }

    // The main log's last line, seen through its line callback.
    static std::string& LastLogLine() {
        static std::string line;
        return line;
    }

    TempDir dir;
};
