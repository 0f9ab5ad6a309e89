// The build's include folders keep a family's private headers (*_internal.h)
// its own: a probe compiled on a family's include folders, as the build
// lists them, compiles with the family's own private headers and the face
// of the others, and fails on another family's private header.  The
// library's users (the updater) see the face alone.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "test_tmp.h"

namespace {

struct Case {
    const char *name;
    const char *target;  // the family's object library, or vexasdk for its users
    const char *header;
    bool compiles;
};

void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

class SdkFace : public ::testing::TestWithParam<Case> {};

TEST_P(SdkFace, AFamilyCompilesWithItsOwnPrivateHeadersAndTheFaceOfTheOthers)
{
    const Case &c = GetParam();
    std::string command = vexatest::shellQuote(VEXA_CXX) + " -std=c++20 -fsyntax-only";
    for (const std::string &dir :
         vexatest::splitLines(vexatest::readFile(std::string(SDK_FAMILY_INCLUDES) + "/" + c.target + ".includes")))
        if (!dir.empty())
            command += " -I" + vexatest::shellQuote(dir);
    vexatest::TempDir tmp("sdkface");
    const std::string probe = tmp / "probe.cpp";
    vexatest::writeFile(probe, std::string("#include \"") + c.header + "\"\n");
    std::string out;
    const int status = vexatest::runCaptured(command + " " + vexatest::shellQuote(probe) + " 2>&1", out);
    if (c.compiles) {
        EXPECT_EQ(status, 0) << command << "\n" << out;
    } else {
        EXPECT_NE(status, 0) << command;
        // Not found, rather than failing for another reason (g++ and clang).
        const std::string header = c.header;
        EXPECT_TRUE(out.find(header + ": No such file") != std::string::npos ||
                    out.find("'" + header + "' file not found") != std::string::npos)
            << out;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Probes, SdkFace,
    ::testing::Values(
        Case{"CrontabMissesTheFileEnginesPrivateHeader", "sdk_services_crontab", "base/file/file_internal.h", false},
        Case{"CrontabHasTheFileEnginesOffer", "sdk_services_crontab", "base/file/file_engine.h", true},
        Case{"CrontabHasItsOwnPrivateHeader", "sdk_services_crontab", "services/crontab/crontab_internal.h", true},
        Case{"TheFileEngineHasItsOwnPrivateHeader", "sdk_base_file", "base/file/file_internal.h", true},
        Case{"UserMissesTheBdbWrappersPrivateHeader", "sdk_services_user", "services/bdb/bdb_internal.h", false},
        Case{"UserHasTheCursorStep", "sdk_services_user", "services/bdb/bdb_cursor.h", true},
        Case{"UserHasTheCacheEngine", "sdk_services_user", "services/bdb/bdb_cache.h", true},
        Case{"BdbMissesTheCacheUsersPrivateHeader", "sdk_services_bdb", "services/user/user_internal.h", false},
        Case{"RaidMissesTheFlashsPrivateHeader", "sdk_services_raid", "services/mtd/mtd_internal.h", false},
        Case{"ABaseFamilyMissesAServicesPrivateHeader", "sdk_base_list", "services/raid/raid_internal.h", false},
        Case{"ABaseFamilyMissesAnotherBaseFamilysPrivateHeader", "sdk_base_string", "base/hash/hash_internal.h",
             false},
        Case{"AccountMissesTheUsersPrivateHeader", "sdk_services_account", "services/user/user_internal.h", false},
        Case{"ShareHasTheUsersFace", "sdk_services_share", "services/user/vexa_user.h", true},
        Case{"TheLibrarysUsersMissEveryPrivateHeader", "vexasdk", "services/user/user_query_internal.h", false},
        Case{"TheLibrarysUsersMissTheFileEnginesPrivateHeader", "vexasdk", "base/file/file_internal.h", false},
        Case{"TheLibrarysUsersHaveTheFace", "vexasdk", "base/file/file_tmp_file.h", true}),
    [](const ::testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

}  // namespace
