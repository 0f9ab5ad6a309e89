// The build every set runs: the sources looked at first, the set's steps in
// order, the sources' markers stored last.  Whatever stage fails, the
// rebuild fails with its code, the lines that say which stage it was are
// in the log and no later stage ran, and the live set stays as it was.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "cacheguard_fixture.h"

namespace {

using guardtest::Lines;

// One rebuild failure scenario: the set to rebuild, what is broken before the rebuild, the single
// line the probe must print for it, and what the log must and must not hold afterwards.
struct BuildCase {
    // Test name suffix, also what PrintTo prints; it must stay alphanumeric or underscore for
    // gtest's name generator.
    const char *name;
    const char *set;
    // What breaks the build: a line added to a source ("" removes the
    // source), or an fsync failed in the build folder.
    std::vector<std::pair<const char *, std::string>> edits;
    // True passes "fsync" to the probe's rebuild so an fsync in the build folder fails; false
    // passes "none".
    bool failSync;
    // The one line the probe must print for the rebuild, with the set, the return value and the
    // error code.
    const char *said;
    // Log texts, in this order; then texts no line may hold.
    Lines logged;
    // Checked against every log line, not only those after the ordered matches, so a stage that
    // must not have run leaves no trace anywhere.
    Lines absent;
};

// gtest calls this to show a parameter in failure output; printing only the name keeps messages
// short instead of dumping vectors.
void PrintTo(const BuildCase &c, std::ostream *os)
{
    *os << c.name;
}

// Built once on first call and returned by reference, so ValuesIn iterates a vector that outlives
// the suite registration.
const std::vector<BuildCase> &buildCases()
{
    // The two sources cases pair a removed file with a bad passwd or group line and expect no "bad
    // id". Sources are checked before any step, so the step that would reject the bad line never
    // runs.
    static const std::vector<BuildCase> all = {
        {.name = "user_store",
         .set = "user",
         .edits = {},
         .failSync = true,
         .said = "rebuild user -1 0x0900",
         .logged = {"db->fsync failed.", "UserDbConfSyncTimeSet() failed! vexaerr=0x"},
         .absent = {"UserDBPasswdBuild() failed!", "UserDBGetLineBuild() failed!"}},
        {.name = "group_store",
         .set = "group",
         .edits = {},
         .failSync = true,
         .said = "rebuild group -1 0x0900",
         .logged = {"db->fsync failed.", "GroupDbConfSyncTimeSet() failed! vexaerr=0x"},
         .absent = {"GroupDBDomainBuild() failed!"}},
        {.name = "share_store",
         .set = "share",
         .edits = {},
         .failSync = true,
         .said = "rebuild share -1 0x0900",
         .logged = {"db->fsync failed.", "VEXABDbConfSyncTimeSet() failed!! vexaerr=0x"},
         .absent = {}},
        {.name = "user_passwd_step",
         .set = "user",
         .edits = {{"/etc/passwd", "bad:x:x12:100::/:/bin/sh"}},
         .failSync = false,
         .said = "rebuild user -1 0x0900",
         .logged = {"/etc/passwd line 7: bad id", "UserDBPasswdBuild() failed! vexaerr=0x"},
         .absent = {"UserDBNextUidBuild() failed!", "UserDBGetLineBuild() failed!", "ConfSyncTimeSet() failed"}},
        {.name = "user_line_step",
         .set = "user",
         .edits = {{"/etc/shadow", "an\xffna:!:19000:0:99999:7:::"}},
         .failSync = false,
         .said = "rebuild user -1 0x0900",
         .logged = {"/etc/shadow line 7: name has no key form", "UserDBGetLineBuild() failed! vexaerr=0x"},
         .absent = {"UserDBPasswdBuild() failed!", "ConfSyncTimeSet() failed"}},
        {.name = "group_local_step",
         .set = "group",
         .edits = {{"/etc/group", "bad:x:x1:"}},
         .failSync = false,
         .said = "rebuild group -1 0x0900",
         .logged = {"/etc/group line 6: bad id"},
         .absent = {"GroupDBDomainBuild() failed!", "ConfSyncTimeSet() failed"}},
        {.name = "user_sources",
         .set = "user",
         .edits = {{"/usr/vexa/etc/private/smbpasswd", ""},
                   {"/etc/passwd", "bad:x:x12:100::/:/bin/sh"}},
         .failSync = false,
         .said = "rebuild user -1 0x0900",
         .logged = {"stat [/usr/vexa/etc/private/smbpasswd] failed!!"},
         .absent = {"bad id", "Build() failed!", "ConfSyncTimeSet() failed"}},
        {.name = "group_sources",
         .set = "group",
         .edits = {{"/etc/group_desc", ""}, {"/etc/group", "bad:x:x1:"}},
         .failSync = false,
         .said = "rebuild group -1 0x0900",
         .logged = {"stat [/etc/group_desc] failed!!"},
         .absent = {"bad id", "Build() failed!", "ConfSyncTimeSet() failed"}},
    };
    return all;
}

class CacheBuild : public guardtest::GuardRoot, public ::testing::WithParamInterface<BuildCase> {
protected:
    // The live files of the set, with their inodes and contents.
    std::string live(const std::string &set)
    {
        // The share set's files use the name vexashare rather than the set name; "user" gives
        // /tmp/.db.user.
        const std::string prefix = set == "share" ? "/tmp/.db.vexashare" : "/tmp/.db." + set;
        // A glob that matches nothing stays literal and is dropped by the -e test. The trailing
        // true makes the command's status zero even when the last name tested does not exist.
        // Inodes are printed so a file renamed over the live one shows up even with equal content.
        return sh("for f in " + prefix + ".*.0832 " + prefix + ".0832; do [ -e \"$f\" ] && "
                  "echo \"$(stat -c '%n %i' \"$f\") $(md5sum < \"$f\")\"; done; true");
    }
};

TEST_P(CacheBuild, AFailedStageFailsTheRebuildAndLeavesTheLiveSet)
{
    const BuildCase &c = GetParam();
    ASSERT_EQ(run({"open", c.set}), (Lines{std::string("open ") + c.set + " ok"}));
    const std::string before = live(c.set);
    // An empty listing would make the final comparison pass trivially, so the set must have live
    // files before anything is broken.
    ASSERT_NE(before, "");
    // An empty line deletes the file. Otherwise printf '%s\n' appends the quoted line verbatim, so
    // % or backslashes in it are not treated as format text.
    for (const auto &[path, line] : c.edits)
        sh(line.empty() ? std::string("rm ") + path : "printf '%s\\n' " + vexatest::shellQuote(line) + " >> " + path);
    EXPECT_EQ(run({"rebuild", c.set, c.failSync ? "fsync" : "none"}), (Lines{c.said}));
    const std::vector<std::string> log = app.syslog();
    // The index carries over between wanted texts, so each text must be found at or after the line
    // where the previous one was found. A later text may match that same line.
    size_t at = 0;
    for (const std::string &want : c.logged) {
        while (at < log.size() && log[at].find(want) == std::string::npos)
            ++at;
        // When a text is not found, the index reaches the end and every later text in the list
        // fails too.
        EXPECT_LT(at, log.size()) << "no \"" << want << "\" in order in the log";
    }
    for (const std::string &line : log) {
        for (const std::string &never : c.absent)
            EXPECT_EQ(line.find(never), std::string::npos) << line;
    }
    // Same names, inodes and checksums as before the failed rebuild, so no stage replaced or
    // rewrote a live file.
    EXPECT_EQ(live(c.set), before);
}

INSTANTIATE_TEST_SUITE_P(Stages, CacheBuild, ::testing::ValuesIn(buildCases()),
                         [](const auto &info) { return std::string(info.param.name); });

// The file a build's line is logged under is part of its text: log readers
// go by it, whichever function now writes the line.
struct LogNameCase {
    const char *name;
    const char *set;
    // A null path means no file is touched; the store cases have none and fail through fsync
    // instead.
    std::pair<const char *, std::string> edit;  // as in BuildCase
    bool failSync;
    // The source file name the log line must carry before its line number and text.
    const char *file;
    const char *text;
};

void PrintTo(const LogNameCase &c, std::ostream *os)
{
    *os << c.name;
}

const std::vector<LogNameCase> &logNameCases()
{
    static const std::vector<LogNameCase> all = {
        {"user_bad_id", "user", {"/etc/passwd", "bad:x:x12:100::/:/bin/sh"}, false, "user_db_build.cpp",
         "/etc/passwd line 7: bad id"},
        {"group_bad_id", "group", {"/etc/group", "bad:x:x1:"}, false, "user_db_build.cpp",
         "/etc/group line 6: bad id"},
        {"user_no_key_form", "user", {"/etc/shadow", "an\xffna:!:19000:0:99999:7:::"}, false, "user_db_build.cpp",
         "/etc/shadow line 7: name has no key form"},
        {"user_key_form_twice", "user", {"/etc/passwd", "ADMIN:x:1030:100::/:/bin/sh"}, false, "user_key_form.cpp",
         "/etc/passwd line 7: user ADMIN has the key of user admin"},
        {"group_key_form_twice", "group", {"/etc/group", "STAFF:x:65541:"}, false, "user_key_form.cpp",
         "/etc/group line 6: group STAFF has the key of group staff"},
        {"share_conf_gone", "share", {"/usr/vexa/etc/smb.conf", ""}, false, "share_db_open.cpp",
         "fopen(/usr/vexa/etc/smb.conf) failed. errno="},
        {"user_store", "user", {}, true, "user_db_build.cpp", "UserDbConfSyncTimeSet() failed! vexaerr=0x"},
        {"group_store", "group", {}, true, "group_db_build.cpp", "GroupDbConfSyncTimeSet() failed! vexaerr=0x"},
        {"share_store", "share", {}, true, "share_db_build.cpp", "VEXABDbConfSyncTimeSet() failed!! vexaerr=0x"},
    };
    return all;
}

class CacheBuildLog : public guardtest::GuardRoot, public ::testing::WithParamInterface<LogNameCase> {};

TEST_P(CacheBuildLog, NamesTheFileItHasAlwaysNamed)
{
    const LogNameCase &c = GetParam();
    ASSERT_EQ(run({"open", c.set}), (Lines{std::string("open ") + c.set + " ok"}));
    // Edits here are applied just as in CacheBuild: an empty text removes the file, any other text
    // is appended to it.
    if (c.edit.first != nullptr) {
        const std::string path = c.edit.first;
        sh(c.edit.second.empty() ? "rm " + path
                                 : "printf '%s\\n' " + vexatest::shellQuote(c.edit.second) + " >> " + path);
    }
    // The probe's reply is not checked; only which file the log line names matters here.
    run({"rebuild", c.set, c.failSync ? "fsync" : "none"});
    // loggedFrom looks for a line with the file, a line number and then the text, as the failure
    // message shows.
    EXPECT_TRUE(loggedFrom(c.file, c.text)) << "no \"" << c.file << ":<line> " << c.text << "\" in the log";
}

INSTANTIATE_TEST_SUITE_P(Lines, CacheBuildLog, ::testing::ValuesIn(logNameCases()),
                         [](const auto &info) { return std::string(info.param.name); });

// A stream handed to GroupDbConfSyncTimeSet stands for every source read
// from its file, the others are taken from their paths: a file replaced
// since its stream was opened keeps the set from dumping over it, and only
// that file.
struct StampCase {
    // Which of the group file and group_desc the stream handed to the stamp call was opened on:
    // group, desc, both or none.
    const char *given;
    const char *replaced;
    // True when the stamp may dump over the replaced file because its stream was not given.
    bool dumps;
};

void PrintTo(const StampCase &c, std::ostream *os)
{
    *os << c.given << " given, " << c.replaced << " replaced";
}

class GroupStamp : public guardtest::GuardRoot, public ::testing::WithParamInterface<StampCase> {};

TEST_P(GroupStamp, StreamsGivenStandForTheirFiles)
{
    const StampCase &c = GetParam();
    ASSERT_EQ(run({"open", "group"}), (Lines{"open group ok"}));
    const Lines said = run({"stamp", c.given, c.replaced});
    ASSERT_EQ(said.size(), 1u);
    // The prefix test is rfind at 0. The stamp always reports 0. A blocked dump reports -1
    // followed by more text, hence the trailing space.
    EXPECT_EQ(said[0].rfind(c.dumps ? "stamp 0 dump 0" : "stamp 0 dump -1 ", 0), 0u) << said[0];
}

// Replacing a file whose stream was given blocks the dump, while replacing the other does not.
// With none given, both are read from their paths, so replacing both still dumps.
INSTANTIATE_TEST_SUITE_P(Files, GroupStamp,
                         ::testing::Values(StampCase{"group", "group", false}, StampCase{"desc", "desc", false},
                                           StampCase{"both", "both", false}, StampCase{"group", "desc", true},
                                           StampCase{"desc", "group", true}, StampCase{"none", "both", true}),
                         [](const auto &info) {
                             // Yields names such as group_given_desc_replaced, unique for each of
                             // the six cases.
                             return std::string(info.param.given) + "_given_" + info.param.replaced + "_replaced";
                         });

}  // namespace
