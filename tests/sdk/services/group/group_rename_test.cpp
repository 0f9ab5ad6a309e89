// A group's rename carried into the user lists of every share.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "group_fixture.h"

namespace {

using grouptest::Lines;

// SetUp adds staff2 and a group with a space in its name, and gives shares A to C @-references in
// their invalid, write and read lists. The spaced name is quoted.
class GroupRename : public grouptest::GroupRoot {
protected:
    void SetUp() override
    {
        // The base SetUp runs first so that writeGroups and the smb.conf write land in its
        // prepared root.
        GroupRoot::SetUp();
        writeGroups(grouptest::baseGroup() + "staff2:x:65541:admin\nmy group:x:65542:Anna\n", grouptest::baseDesc());
        app.writeFile("/usr/vexa/etc/smb.conf",
                      "[global]\n\tsecurity = user\n\tworkgroup = WG\n"
                      "[A]\n\tpath = /v/a\n\tinvalid users = @staff2,@staff\n\twrite list = @staff,admin\n"
                      "\tread list = @staff\n"
                      "[B]\n\tpath = /v/b\n\tread list = \"@my group\",Anna\n\twrite list = @staff2\n"
                      "[C]\n\tpath = /v/c\n\twrite list = admin\n");
    }
};

TEST_F(GroupRename, ReplaceMatchesWholeItemsOnly)
{
    struct Case {
        const char *name;
        const char *list;
        const char *want;
    };
    // Only a whole comma item equal to @staff, with matching case, is replaced, and only its first
    // occurrence. When nothing matches, the call returns 0 with the input pointer itself.
    const Case cases[] = {
        {.name = "middle", .list = "@staff2,@Staff,@staff,x", .want = "replace 1 [@staff2,@Staff,@crew,x]"},
        {.name = "inside an item", .list = "a@staff,@staff", .want = "replace 1 [a@staff,@crew]"},
        {.name = "first only", .list = "@staff,@staff", .want = "replace 1 [@crew,@staff]"},
        {.name = "last", .list = "admin,@staff", .want = "replace 1 [admin,@crew]"},
        {.name = "absent", .list = "admin,@staff2", .want = "replace 0 [admin,@staff2] same"},
        {.name = "empty", .list = "", .want = "replace 0 [] same"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(run({"replace", c.list, "staff", "crew"}), (Lines{c.want})) << c.name;
}

TEST_F(GroupRename, RenameReachesEveryList)
{
    // Every @staff item on A becomes @crew, while @staff2, the quoted spaced group on B, and C
    // stay as they were.
    const Lines want = {"gset 0 gid=65540", "share A i=@staff2,@crew w=@crew,admin r=@crew",
                        "share B i= w=@staff2 r=@my group,Anna", "share C i= w=admin r="};
    struct Case {
        const char *name;
        Lines before;
    };
    // a cache read before, and none at all, as after a boot
    const Case cases[] = {{.name = "cache held", .before = {"sdb"}}, {.name = "no cache", .before = {}}};
    for (const Case &c : cases) {
        // Calling SetUp again rewrites the groups and smb.conf, so the second case starts from the
        // same files as the first.
        SetUp();
        sh("rm -f /tmp/.db.vexashare.0832 /tmp/.db.group.*");
        Lines ops = c.before;
        ops.insert(ops.end(), {"gset", "staff", "crew", "65540", "admin", "share", "A", "share", "B", "share", "C"});
        Lines got = run(ops);
        // The "sdb ok" line of the cache-held case is dropped so both cases compare against the
        // same want.
        if (!c.before.empty())
            got.erase(got.begin());
        EXPECT_EQ(got, want) << c.name;
        // The description line moves to the new name and keeps its text, colon included.
        EXPECT_EQ(app.readFile("/etc/group_desc"), "smmsp:mail\ncrew:Staff members:of the house\n") << c.name;
        const std::string conf = app.readFile("/usr/vexa/etc/smb.conf");
        EXPECT_EQ(conf.find("@staff,"), std::string::npos) << conf;
    }
}

TEST_F(GroupRename, CaseOnlyAndBlankNamesAreCarried)
{
    // A rename that only changes case is carried into the lists, and so is one between names with
    // spaces. @staff2 is left alone.
    EXPECT_EQ(run({"gset", "staff", "STAFF", "65540", "admin", "gset", "my group", "our group", "65542", "Anna", "share",
                   "A", "share", "B"}),
              (Lines{"gset 0 gid=65540", "gset 0 gid=65542", "share A i=@staff2,@STAFF w=@STAFF,admin r=@STAFF",
                     "share B i= w=@staff2 r=@our group,Anna"}));
}

TEST_F(GroupRename, AShareThatCannotBeReadStopsTheCarry)
{
    const std::string before = app.readFile("/usr/vexa/etc/smb.conf");
    const std::string groups = app.readFile("/etc/group");
    // A share whose stored record can't be read makes the rename fail with 0x4000, and crew is
    // then not found.
    EXPECT_EQ(run({"corruptshare", "B", "gset", "staff", "crew", "65540", "admin", "gget", "crew"}),
              (Lines{"corruptshare 0", "gset -1 0x4000 gid=65540", "gget -1 0x1800"}));
    // the call failed: no share stored, smb.conf not rewritten, the group
    // not renamed
    EXPECT_EQ(app.readFile("/usr/vexa/etc/smb.conf"), before);
    EXPECT_EQ(app.readFile("/etc/group"), groups);
    EXPECT_EQ(run({"share", "A"}), (Lines{"share A i=@staff2,@staff w=@staff,admin r=@staff"}));
}

// /etc/group may be a link to the file it names (the dump keeps it): a
// rename reads and writes that file, the link staying
TEST_F(GroupRename, ALinkedGroupFileIsRenamedThrough)
{
    const std::string groups = app.readFile("/etc/group");
    app.writeFile("/etc/group.real", groups);
    // The file is removed from the root's layer so that a link can take its place.
    std::filesystem::remove(app.layerPath("/etc/group"));
    app.symlink("/etc/group.real", "/etc/group");
    EXPECT_EQ(run({"gset", "staff", "crew", "65540", "admin", "share", "A"}),
              (Lines{"gset 0 gid=65540", "share A i=@staff2,@crew w=@crew,admin r=@crew"}));
    // the file the link names took the rename: the link was followed
    const std::string real = app.readFile("/etc/group.real");
    EXPECT_NE(real.find("crew:x:65540:"), std::string::npos) << real;
    // Reading through the link gives the renamed content, so the path is still a link to the
    // written file.
    EXPECT_EQ(app.readFile("/etc/group"), real);
}

TEST_F(GroupRename, UpdateWithoutRenameLeavesSmbConf)
{
    const std::string before = app.readFile("/usr/vexa/etc/smb.conf");
    // Setting a group under the name it already has leaves smb.conf byte for byte as it was.
    EXPECT_EQ(run({"gset", "staff", "staff", "65540", "admin"}), (Lines{"gset 0 gid=65540"}));
    EXPECT_EQ(app.readFile("/usr/vexa/etc/smb.conf"), before);
}

}  // namespace
