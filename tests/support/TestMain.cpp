#include <gtest/gtest.h>
#include <stdlib.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Each case starts with an empty data root of its own, also when the whole program runs in one
// process: a case must not find the settings, lists or databases an earlier case left there.
class FreshDataRootPerCase : public ::testing::EmptyTestEventListener {
public:
    FreshDataRootPerCase() {
        const char* root = std::getenv("SONNEX_DATA_ROOT");
        if (root && *root) {
            m_base = root;
        } else {
            std::string pattern = std::filesystem::temp_directory_path() / "sonnex-test.XXXXXX";
            if (mkdtemp(pattern.data()))
                m_base = pattern;
            m_ownBase = !m_base.empty();
        }
    }
    ~FreshDataRootPerCase() override {
        std::error_code ignored;
        if (m_ownBase)
            std::filesystem::remove_all(m_base, ignored);
    }

    void OnTestStart(const ::testing::TestInfo&) override {
        if (m_base.empty())
            return;
        std::string pattern = m_base + "/case.XXXXXX";
        if (mkdtemp(pattern.data()))
            setenv("SONNEX_DATA_ROOT", pattern.c_str(), 1);
    }

private:
    std::string m_base;
    bool m_ownBase = false;
};

}  // namespace

int main(int argc, char** argv) {
    // The program runs with a UTF-8 character type; so do its tests.
    std::setlocale(LC_CTYPE, "C.UTF-8");
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshDataRootPerCase);
    return RUN_ALL_TESTS();
}
