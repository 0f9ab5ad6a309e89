// scripts/check-sdk-includes: a family of the SDK includes no private
// header (*_internal.h) of another family, nothing through ".." nor from
// "/".  A small tree passes; each planted include fails, named.  The SDK as
// it is shows only the includes the build still tolerates (SDK_PENDING_PEERS in
// sdk/CMakeLists.txt), each of which is still in use.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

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

// "user" -> "services/user": the families the build's list names.
std::string familyOf(const std::string &sdk, const std::string &leaf)
{
    for (const char *part : {"base", "services"})
        if (fs::is_directory(sdk + "/" + part + "/" + leaf))
            return std::string(part) + "/" + leaf;
    ADD_FAILURE() << leaf << " is no family";
    return leaf;
}

// The build's temporary list (empty once it is gone): family -> the
// families whose private headers it still sees.
std::set<std::pair<std::string, std::string>> pendingPeers(const std::string &sdk)
{
    std::set<std::pair<std::string, std::string>> pairs;
    std::smatch m;
    const std::string cmake = vexatest::readFile(sdk + "/CMakeLists.txt");
    if (!std::regex_search(cmake, m, std::regex("\\nset\\(SDK_PENDING_PEERS ([^)]*)\\)")))
        return pairs;
    std::istringstream entries(m[1].str());
    for (std::string entry; entries >> entry;) {
        const size_t colon = entry.find(':');
        EXPECT_NE(colon, std::string::npos) << entry;
        std::istringstream peers(entry.substr(colon + 1));
        for (std::string peer; std::getline(peers, peer, ',');)
            pairs.emplace(familyOf(sdk, entry.substr(0, colon)), familyOf(sdk, peer));
    }
    return pairs;
}

// The figure on the SDK as it is: nothing but what the build's temporary
// list tolerates, among users, groups and shares alone, each pair still in
// use (else it comes off the list).  With the list gone, 0.
TEST(SdkIncludeCheck, TheSdkShowsOnlyThePendingPeers)
{
    const std::string sdk = std::string(VEXA_SOURCE_DIR) + "/sdk";
    const std::set<std::pair<std::string, std::string>> pending = pendingPeers(sdk);
    const std::set<std::string> accounts = {"services/user", "services/group", "services/share"};
    for (const auto &[family, peer] : pending)
        EXPECT_TRUE(accounts.count(family) == 1 && accounts.count(peer) == 1)
            << family << " -> " << peer << ": only users, groups and shares wait for the accounts module";

    std::string out;
    const int status = check(sdk, out);
    const std::vector<std::string> lines = vexatest::splitLines(out);
    ASSERT_FALSE(lines.empty());
    const std::regex shape("((base|services)/[^/]+)/[^:]+: includes \"[^\"]+\", a private header of (.+)");
    std::set<std::pair<std::string, std::string>> used;
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[i], m, shape)) << lines[i];
        EXPECT_EQ(pending.count({m[1].str(), m[3].str()}), 1u) << lines[i];
        used.emplace(m[1].str(), m[3].str());
    }
    for (const auto &[family, peer] : pending)
        EXPECT_EQ(used.count({family, peer}), 1u)
            << family << " includes no private header of " << peer << " now: take it off SDK_PENDING_PEERS";
    EXPECT_EQ(lines.back(), countLine(lines.size() - 1));
    EXPECT_EQ(status, lines.size() == 1 ? 0 : 1) << out;
}

}  // namespace
