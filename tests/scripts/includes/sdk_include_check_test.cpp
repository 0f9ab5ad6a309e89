// scripts/check-sdk-includes: a family of the SDK includes no private
// header (*_internal.h) of another family, nothing through ".." nor from
// "/".  A small tree passes; each planted include fails, named.  The SDK as
// it is has none.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "test_tmp.h"

namespace {

namespace fs = std::filesystem;

// The check's last line, after the includes it names.
std::string countLine(size_t n)
{
    return std::to_string(n) + " includes of another family's private header or by a path around the include folders";
}

// Runs the check on an SDK folder; its output in out.
int check(const std::string &sdk, std::string &out)
{
    const std::string script = std::string(VEXA_SOURCE_DIR) + "/scripts/check-sdk-includes";
    return vexatest::runCaptured(
        "/bin/bash " + vexatest::shellQuote(script) + " " + vexatest::shellQuote(sdk) + " 2>&1", out);
}

void put(const std::string &path, const std::string &text)
{
    fs::create_directories(fs::path(path).parent_path());
    vexatest::writeFile(path, text);
}

// Two families and their own includes: the file engine, offering
// file_engine.h and keeping file_internal.h, and crontab using the offer.
void smallTree(const std::string &sdk)
{
    put(sdk + "/base/file/file_internal.h", "#include \"base/file/file_engine.h\"\n");
    put(sdk + "/base/file/file_engine.h", "#include <cstdio>\n");
    put(sdk + "/base/file/file_rewrite.cpp", "#include \"base/file/file_internal.h\"\n");
    put(sdk + "/services/crontab/crontab_internal.h", "#include \"base/file/file_engine.h\"\n");
    put(sdk + "/services/crontab/crontab_update_crontab.cpp",
        "#include <string>\n\n"
        "#include \"base/file/file_engine.h\"\n"
        "#include \"services/crontab/crontab_internal.h\"\n");
}

struct Case {
    const char *name;
    const char *file;     // planted first into it (made when new)
    const char *include;
    int status;
    const char *said;  // the includes named, one a line; the count follows
};

void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

class SdkIncludeCheck : public ::testing::TestWithParam<Case> {};

TEST_P(SdkIncludeCheck, NamesEveryIncludeOfAnotherFamilysPrivateHeader)
{
    const Case &c = GetParam();
    vexatest::TempDir tmp("sdkincludes");
    const std::string sdk = tmp / "sdk";
    smallTree(sdk);
    if (c.file[0] != '\0') {
        const std::string path = sdk + "/" + c.file;
        put(path, std::string(c.include) + "\n" + (fs::exists(path) ? vexatest::readFile(path) : ""));
    }
    std::string out;
    EXPECT_EQ(check(sdk, out), c.status) << out;
    EXPECT_EQ(out, c.said + countLine(vexatest::splitLines(c.said).size()) + "\n");
}

INSTANTIATE_TEST_SUITE_P(
    Planted, SdkIncludeCheck,
    ::testing::Values(
        Case{"TheSmallTreeAsItIs", "", "", 0, ""},
        Case{"AnotherFamilysPrivate", "services/crontab/crontab_update_crontab.cpp",
             "#include \"base/file/file_internal.h\"", 1,
             "services/crontab/crontab_update_crontab.cpp: includes \"base/file/file_internal.h\", a private header "
             "of base/file\n"},
        Case{"InAPrivateHeader", "services/crontab/crontab_internal.h", "#  include <base/file/file_internal.h>", 1,
             "services/crontab/crontab_internal.h: includes \"base/file/file_internal.h\", a private header of "
             "base/file\n"},
        Case{"FromANewFamily", "services/accounts/accounts_key.cpp", "#include \"services/crontab/crontab_internal.h\"",
             1,
             "services/accounts/accounts_key.cpp: includes \"services/crontab/crontab_internal.h\", a private header "
             "of services/crontab\n"},
        Case{"ThroughTheParentFolder", "services/crontab/crontab_update_crontab.cpp",
             "#include \"../../base/file/file_engine.h\"", 1,
             "services/crontab/crontab_update_crontab.cpp: includes \"../../base/file/file_engine.h\", a path through "
             "\"..\"\n"},
        Case{"ThroughAFolderBack", "base/file/file_engine.h",
             "#include \"services/crontab/../crontab/crontab_internal.h\"", 1,
             "base/file/file_engine.h: includes \"services/crontab/../crontab/crontab_internal.h\", a path through "
             "\"..\"\n"},
        Case{"FromTheRoot", "services/crontab/crontab_internal.h", "#include \"/usr/include/stdio.h\"", 1,
             "services/crontab/crontab_internal.h: includes \"/usr/include/stdio.h\", a path from \"/\"\n"},
        Case{"OwnPrivateIsFine", "base/file/file_engine.h", "#include \"base/file/file_internal.h\"", 0, ""},
        Case{"OfferedHeaderIsFine", "services/crontab/crontab_internal.h", "#include \"base/file/file_engine.h\"", 0,
             ""},
        Case{"ACommentIsNoInclude", "services/crontab/crontab_update_crontab.cpp",
             "// #include \"base/file/file_internal.h\"", 0, ""}),
    [](const ::testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

TEST(SdkIncludeCheck, AFolderWithoutFamiliesIsNoSdk)
{
    vexatest::TempDir tmp("sdkincludes");
    std::string out;
    EXPECT_EQ(check(tmp.path(), out), 2) << out;
    EXPECT_EQ(out, tmp.path() + ": no family folders (base/<x>, services/<x>)\n");
}

// The figure on the SDK as it is: no family includes another's private
// header.
TEST(SdkIncludeCheck, TheSdkAsItIsHasNone)
{
    std::string out;
    const int status = check(std::string(VEXA_SOURCE_DIR) + "/sdk", out);
    EXPECT_EQ(out, countLine(0) + "\n");
    EXPECT_EQ(status, 0) << out;
}

}  // namespace
