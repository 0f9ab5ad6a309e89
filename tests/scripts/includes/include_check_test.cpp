// scripts/check-includes: the updater's stages include only what lies
// below them, and of the SDK only its public headers.  The tree as it is
// passes; a copy with one planted include fails, naming it.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "test_tmp.h"

namespace {

namespace fs = std::filesystem;

struct Case {
    const char *name;
    const char *file;     // "" plants nothing; else the file (or folder) to plant in
    const char *include;  // the line put first into it
    int status;
    const char *said;  // the check's output, the copy's path written as @
};

void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

// Runs the check on a copy of the updater's tree; its output in out.
int check(const std::string &updater, std::string &out)
{
    const std::string cmd = "/bin/bash " + vexatest::shellQuote(std::string(VEXA_SOURCE_DIR) + "/scripts/check-includes") +
                            " " + vexatest::shellQuote(updater) + " " +
                            vexatest::shellQuote(std::string(VEXA_SOURCE_DIR) + "/sdk") + " 2>&1";
    return vexatest::runCaptured(cmd, out);
}

class IncludeCheck : public ::testing::TestWithParam<Case> {};

TEST_P(IncludeCheck, NamesEveryIncludeFromAboveOrOfAnInternal)
{
    const Case &c = GetParam();
    vexatest::TempDir tmp("includes");
    const std::string copy = tmp / "updater";
    fs::copy(std::string(VEXA_SOURCE_DIR) + "/updater", copy, fs::copy_options::recursive);
    if (std::string(c.file).find('.') == std::string::npos && c.file[0] != '\0') {
        fs::create_directories(copy + "/" + c.file);
    } else if (c.file[0] != '\0') {
        const std::string path = copy + "/" + c.file;
        ASSERT_TRUE(fs::exists(path)) << path;
        vexatest::writeFile(path, std::string(c.include) + "\n" + vexatest::readFile(path));
    }
    std::string out;
    EXPECT_EQ(check(copy, out), c.status) << out;
    std::string said = c.said;
    for (size_t at; (at = said.find('@')) != std::string::npos;)
        said.replace(at, 1, copy);
    EXPECT_EQ(out, said);
}

INSTANTIATE_TEST_SUITE_P(
    Planted, IncludeCheck,
    ::testing::Values(
        Case{"TheTreeAsItIs", "", "", 0, ""},
        Case{"StageAbove", "flash/patch_write.cpp", "#include \"updt_analysis.h\"", 1,
             "@/flash/patch_write.cpp: includes \"updt_analysis.h\" of analysis, a stage above flash\n"},
        Case{"DriverFromCommon", "common/status_files.cpp", "#include \"updt_signals.h\"", 1,
             "@/common/status_files.cpp: includes \"updt_signals.h\" of driver, a stage above common\n"},
        Case{"AboveByRelativePath", "migrate/migrate_crontab.cpp", "#include \"../analysis/analysis_internal.h\"", 1,
             "@/migrate/migrate_crontab.cpp: includes \"../analysis/analysis_internal.h\" of analysis, a stage "
             "above migrate\n"},
        Case{"BelowIsFine", "analysis/analysis.cpp", "#include \"patch_internal.h\"", 0, ""},
        Case{"SdkInternal", "analysis/analysis.cpp", "#include \"services/user/user_internal.h\"", 1,
             "@/analysis/analysis.cpp: includes \"services/user/user_internal.h\", which is no public SDK header\n"},
        Case{"SdkInternalInAHeader", "migrate/migrate_steps.h", "#include \"base/file/file_internal.h\"", 1,
             "@/migrate/migrate_steps.h: includes \"base/file/file_internal.h\", which is no public SDK header\n"},
        Case{"SdkHelperOfferedOnPurpose", "flash/patch_write.cpp", "#include \"base/string/heap_ptr.h\"", 0, ""},
        Case{"FolderThatIsNoStage", "tools", "", 1, "@/tools: a folder that is no stage (add it to the layers)\n"}),
    [](const ::testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

// The order of the stages is the build's (UPDATER_LAYERS): listed
// otherwise, what migrate includes of flash lies above it.
TEST(IncludeCheck, TheOrderOfTheStagesIsTheBuilds)
{
    vexatest::TempDir tmp("includes");
    const std::string copy = tmp / "updater";
    fs::copy(std::string(VEXA_SOURCE_DIR) + "/updater", copy, fs::copy_options::recursive);
    const std::string cmake = copy + "/CMakeLists.txt";
    std::string text = vexatest::readFile(cmake);
    const std::string order = "set(UPDATER_LAYERS common flash migrate analysis driver)\n";
    ASSERT_NE(text.find(order), std::string::npos);
    text.replace(text.find(order), order.size(), "set(UPDATER_LAYERS common migrate flash analysis driver)\n");
    vexatest::writeFile(cmake, text);
    std::string out;
    EXPECT_EQ(check(copy, out), 1) << out;
    EXPECT_NE(out.find(copy + "/migrate/migration_table.cpp: includes \"updt_patch.h\" of flash, a stage above migrate\n"),
              std::string::npos)
        << out;

    fs::remove(cmake);
    EXPECT_EQ(check(copy, out), 2) << out;
    EXPECT_EQ(out, cmake + ": no list of the stages (UPDATER_LAYERS)\n");
}

}  // namespace
