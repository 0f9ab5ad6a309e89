// scripts/check-links: no stage of the updater takes a symbol from a stage
// above it.  The build's objects as they are pass; a scratch copy of the
// object lists with planted objects fails, naming each symbol taken from
// above, and passes when what is planted only reaches down.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "test_tmp.h"

namespace {

namespace fs = std::filesystem;

// One object to plant: its path is appended as a new line to the list file named "<stage>.objects"
// in the copied stages folder.
struct Plant {
    const char *stage;
    const char *object;
};

// A case may plant several objects, in order, even two into one stage; said is the check's whole
// expected output, always ending with the count line.
struct Case {
    const char *name;
    std::vector<Plant> plants;
    int status;
    const char *said;
};

// Lets gtest name a failing case by its name alone instead of dumping the struct and its vector.
void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

// Runs the check on a folder of object lists; its output in out.
int check(const std::string &stages, std::string &out)
{
    // Standard error is merged into out, so the script's error lines are compared too; the exit
    // statuses used below are 0 for none taken from above, 1 for some, 2 for a missing list or
    // object.
    return vexatest::runCaptured("/bin/bash " +
                                     vexatest::shellQuote(std::string(VEXA_SOURCE_DIR) + "/scripts/check-links") + " " +
                                     vexatest::shellQuote(stages) + " 2>&1",
                                 out);
}

class LinkCheck : public ::testing::TestWithParam<Case> {};

TEST_P(LinkCheck, NamesEverySymbolTakenFromAbove)
{
    const Case &c = GetParam();
    vexatest::TempDir tmp("links");
    const std::string stages = tmp / "stages";
    // Planting works on a copy, so the build's own object lists and its "layers" file stay as they
    // are.
    fs::copy(UPDATER_STAGES, stages, fs::copy_options::recursive);
    for (const Plant &p : c.plants) {
        const std::string list = stages + "/" + p.stage + ".objects";
        // For example, FlagDefinedAboveItsReader appends the definition to analysis.objects and
        // the use to migrate.objects; migrate lies below analysis, so migrate takes gPlantedFlag
        // from above.
        vexatest::writeFile(list, vexatest::readFile(list) + p.object + "\n");
    }
    std::string out;
    EXPECT_EQ(check(stages, out), c.status) << out;
    // The output is compared whole, so any extra named symbol fails the case.
    EXPECT_EQ(out, c.said);
}

// The driver is the top stage, so its taking UPDTMain from itself counts as nothing; likewise a
// flag defined and read in one stage.
INSTANTIATE_TEST_SUITE_P(
    Planted, LinkCheck,
    ::testing::Values(
        Case{"TheBuildAsItIs", {}, 0, "0 symbols taken from a stage above\n"},
        Case{"CommonCallsTheDriver", {{"common", PLANTED_DRIVER_CALL}}, 1,
             "common takes UPDTMain from driver, a stage above it\n1 symbols taken from a stage above\n"},
        Case{"FlashCallsTheDriver", {{"flash", PLANTED_DRIVER_CALL}}, 1,
             "flash takes UPDTMain from driver, a stage above it\n1 symbols taken from a stage above\n"},
        Case{"FlagDefinedAboveItsReader",
             {{"analysis", PLANTED_FLAG_DEFINITION}, {"migrate", PLANTED_FLAG_USE}},
             1,
             "migrate takes gPlantedFlag from analysis, a stage above it\n1 symbols taken from a stage above\n"},
        Case{"FlagDefinedBelowItsReader",
             {{"common", PLANTED_FLAG_DEFINITION}, {"migrate", PLANTED_FLAG_USE}},
             0,
             "0 symbols taken from a stage above\n"},
        Case{"FlagInOneStage",
             {{"flash", PLANTED_FLAG_DEFINITION}, {"flash", PLANTED_FLAG_USE}},
             0,
             "0 symbols taken from a stage above\n"},
        Case{"TheDriverCallsItself", {{"driver", PLANTED_DRIVER_CALL}}, 0, "0 symbols taken from a stage above\n"}),
    [](const ::testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

// The order of the stages is the build's: listed otherwise, what analysis
// takes from migrate is taken from above.
TEST(LinkCheck, TheOrderOfTheStagesIsTheBuilds)
{
    vexatest::TempDir tmp("links");
    const std::string stages = tmp / "stages";
    fs::copy(UPDATER_STAGES, stages, fs::copy_options::recursive);
    // The order is asserted first, so the swap below cannot silently miss: analysis and migrate
    // trade places.
    ASSERT_EQ(vexatest::readFile(stages + "/layers"), "common\nflash\nmigrate\nanalysis\ndriver\n");
    vexatest::writeFile(stages + "/layers", "common\nflash\nanalysis\nmigrate\ndriver\n");
    std::string out;
    EXPECT_EQ(check(stages, out), 1) << out;
    // Only this line is searched for, because after the swap other symbols of migrate may be named
    // as well; the symbol appears demangled.
    EXPECT_NE(out.find("analysis takes updt::migrate::steps() from migrate, a stage above it\n"), std::string::npos)
        << out;
}

TEST(LinkCheck, AStageWithoutItsObjectListIsAnError)
{
    vexatest::TempDir tmp("links");
    const std::string stages = tmp / "stages";
    fs::copy(UPDATER_STAGES, stages, fs::copy_options::recursive);
    // Analysis stays in "layers", so its missing list is an error (status 2), not an empty stage.
    fs::remove(stages + "/analysis.objects");
    std::string out;
    EXPECT_EQ(check(stages, out), 2) << out;
    EXPECT_EQ(out, stages + "/analysis.objects: no object list (build the updater first)\n");
}

TEST(LinkCheck, AListedObjectThatIsMissingIsAnError)
{
    vexatest::TempDir tmp("links");
    const std::string stages = tmp / "stages";
    fs::copy(UPDATER_STAGES, stages, fs::copy_options::recursive);
    const std::string list = stages + "/flash.objects";
    // gone.o lies outside the stages folder and is never written, so the listed path names no
    // file.
    const std::string gone = tmp / "gone.o";
    vexatest::writeFile(list, vexatest::readFile(list) + gone + "\n");
    std::string out;
    EXPECT_EQ(check(stages, out), 2) << out;
    EXPECT_EQ(out, list + ": " + gone + " is missing (build the updater first)\n");
}

}  // namespace
