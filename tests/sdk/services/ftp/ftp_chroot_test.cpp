// The FTP chroot list inside the appliance root: reading, adding,
// deleting and the combined rewrite, and what a failure leaves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/err/vral_err.h"
#include "failcall.h"
#include "root_probe.h"
#include "services/ftp/vexa_ftp.h"

namespace {

using Lines = std::vector<std::string>;
// The failure armed by fsync-fails matches paths that begin with this path plus a dot, so it hits
// only files whose names extend the list's name, never the list itself.
constexpr char kConf[] = "/usr/vexa/etc/ftpchroot.conf";

// An empty string gives no items because of the guard, while "a," gives "a" and "". For example,
// "zed,Anna" finds the comma at 3, pushes "zed", moves p to 4, then pushes "Anna" when no further
// comma is found.
std::vector<std::string> split(const std::string &csv)
{
    std::vector<std::string> out;
    size_t p = 0;
    while (!csv.empty() && p <= csv.size()) {
        const size_t q = csv.find(',', p);
        out.push_back(csv.substr(p, q == std::string::npos ? std::string::npos : q - p));
        if (q == std::string::npos)
            break;
        p = q + 1;
    }
    return out;
}

// "-" is no list; a leading "byte:" makes a byte-ordered one, "case:" a
// case-ordered one.
VRALSzList *makeList(std::string text)
{
    // A null list reaches the call under test as null, while "" still allocates an empty list,
    // which is what enum "" and enum "-" tell apart.
    if (text == "-")
        return nullptr;
    int mode = VRAL_SZLIST_UNSORTED;
    // rfind with position 0 only tests for a prefix, and the five characters of "byte:" or "case:"
    // are then cut off before splitting.
    if (text.rfind("byte:", 0) == 0) {
        mode = VRAL_SZLIST_SORT_BYTE;
        text = text.substr(5);
    } else if (text.rfind("case:", 0) == 0) {
        mode = VRAL_SZLIST_SORT_CASE;
        text = text.substr(5);
    }
    VRALSzList *p = PslVRALSzListAlloc(512);
    p->sortMode = mode;
    for (const std::string &name : split(text))
        VRALSzListPush(&p, name.c_str());
    return p;
}

// Joins the items with commas and gives "" for a null list, so a null list prints as "[]".
std::string items(VRALSzList *p)
{
    std::string s;
    for (int i = 0; p != nullptr && i < p->nItem; ++i)
        s += std::string(i ? "," : "") + VRALSzListItem(p, i);
    // Each newline becomes the two characters backslash and n, so a reported line holds no raw
    // line break; the line_break case expects "eve\\nroot" for this reason. The replacement holds
    // no newline, so the loop ends.
    for (size_t at; (at = s.find('\n')) != std::string::npos;)
        s.replace(at, 1, "\\n");
    return s;
}

// enum [byte|case] | add LIST | del LIST | replace DEL ADD | fsync-fails OP...
int probe(std::vector<std::string> ops)
{
    // List-taking ops read their operands by advancing i, so each operand is consumed as an
    // argument and never treated as an op.
    for (size_t i = 0; i < ops.size(); ++i) {
        const std::string op = ops[i];
        // The failure stays armed for every later op in this probe run, and the op itself prints
        // no line.
        if (op == "fsync-fails") {
            failcall::Arm({.call = failcall::Call::Fsync, .pathPrefix = std::string(kConf) + "."});
            continue;
        }
        int r = 0;
        VRALSzList *a = nullptr;
        VRALSzList *b = nullptr;
        if (op == "enum") {
            a = makeList(ops[++i]);
            // Enum adds the file's names to the list it is given, as the cases show: "zed" becomes
            // zed,Anna,bob, and a case-ordered list comes back sorted. The returned count matches
            // the list's size afterwards in each case below.
            r = VEXAFTPEnumChrootUser(&a);
        } else if (op == "add") {
            a = makeList(ops[++i]);
            // The reported list is read after the call, so it shows what the call left in it:
            // "BOB,carl" against a file holding bob reports only [carl].
            r = VEXAFTPAddChrootUser(a);
        } else if (op == "del") {
            a = makeList(ops[++i]);
            r = VEXAFTPDeleteChrootUser(a);
        } else if (op == "replace") {
            a = makeList(ops[++i]);
            b = makeList(ops[++i]);
            // The first list is deleted and the second added; "-" as the second gives null, and
            // the report then omits the second bracket.
            r = VEXAFTPReplaceChrootUser(a, b);
        }
        // The format is "op result [list]", plus "[second list]" when one was given, plus the
        // error code in hex only for a negative result.
        std::string line = op + " " + std::to_string(r) + " [" + items(a) + "]";
        if (b != nullptr)
            line += " [" + items(b) + "]";
        if (r < 0)
            line += " " + vexatest::probe::hex(VRALErrGet());
        vexatest::probe::say(line);
        VRALSzListFree(a);
        VRALSzListFree(b);
    }
    // Disarming after all ops keeps an armed fsync failure from reaching anything that runs after
    // this probe.
    failcall::Disarm();
    return 0;
}

// The fixture's run() hands its ops to probe and gets back the lines said, as the expected Lines
// in each test show.
VEXATEST_ROOT_PROBE(probe)

class FtpChroot : public ::testing::Test {
protected:
    approot::Appliance app{"ftpchroot"};
    // Same bytes as kSample: a comment line and an empty line sit among the names.
    const std::string sample = "# chrooted users\nAnna\n\nbob\n";

    // The folder is created but the list file is not, so the cases that need a file must write
    // one.
    void SetUp() override { app.mkdir("/usr/vexa/etc"); }
    Lines run(const Lines &ops) { return vexatest::probe::run(app, ops); }
    std::string conf() { return app.readFile(kConf); }
};

struct Case {
    const char *name;
    // A missing list and an empty one differ: with missing = true the file is not written at all.
    std::string before;       // "" with missing = true: no file
    bool missing;
    Lines ops;
    Lines said;
    std::string after;        // the file afterwards
    // Only when this is true is after compared with the file's content.
    bool existsAfter;
};

// gtest prints a failing parameter by its name through this overload instead of dumping the
// struct's bytes.
void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

class FtpChrootCases : public FtpChroot, public ::testing::WithParamInterface<Case> {};

TEST_P(FtpChrootCases, ListAndFileAfterwards)
{
    const Case &c = GetParam();
    if (!c.missing) {
        app.writeFile(kConf, c.before, 0640);
    }
    EXPECT_EQ(run(c.ops), c.said);
    // ASSERT stops the test here, so conf() never reads a file that is expected to be absent.
    ASSERT_EQ(app.exists(kConf), c.existsAfter);
    if (c.existsAfter) {
        EXPECT_EQ(conf(), c.after);
    }
}

const std::string kSample = "# chrooted users\nAnna\n\nbob\n";

// The cases show the rules the calls keep. Names compare without regard to case (ANNA deletes
// Anna, BOB counts as present). A rewrite drops comment and empty lines. A missing file reads as
// empty and is created by add. Names that differ only by soft hyphen, zero-width space or grapheme
// joiner stay distinct from Anna. Byte-ordered lists and names with a line break fail with 0x0D00
// and leave the file untouched.
INSTANTIATE_TEST_SUITE_P(
    Ops, FtpChrootCases,
    ::testing::Values(
        Case{.name = "enum_skips_comment_and_empty", .before = kSample, .missing = false,
             .ops = {"enum", "zed"}, .said = {"enum 3 [zed,Anna,bob]"}, .after = kSample, .existsAfter = true},
        Case{.name = "enum_case_ordered", .before = kSample, .missing = false, .ops = {"enum", "case:Carl"},
             .said = {"enum 3 [Anna,bob,Carl]"}, .after = kSample, .existsAfter = true},
        Case{.name = "last_line_without_newline", .before = "Anna\nbob", .missing = false, .ops = {"enum", ""},
             .said = {"enum 2 [Anna,bob]"}, .after = "Anna\nbob", .existsAfter = true},
        Case{.name = "delete_other_case", .before = kSample, .missing = false, .ops = {"del", "ANNA"},
             .said = {"del 0 [ANNA]"}, .after = "bob\n", .existsAfter = true},
        Case{.name = "delete_absent_drops_comments", .before = kSample, .missing = false, .ops = {"del", "zed"},
             .said = {"del 0 [zed]"}, .after = "Anna\nbob\n", .existsAfter = true},
        Case{.name = "add_present_and_new", .before = kSample, .missing = false, .ops = {"add", "BOB,carl"},
             .said = {"add 0 [carl]"}, .after = "Anna\nbob\ncarl\n", .existsAfter = true},
        Case{.name = "missing_enum_delete", .before = "", .missing = true, .ops = {"enum", "", "del", "Anna"},
             .said = {"enum 0 []", "del 0 [Anna]"}, .after = "", .existsAfter = false},
        Case{.name = "missing_add_creates", .before = "", .missing = true, .ops = {"add", "zed,Anna"},
             .said = {"add 0 [zed,Anna]"}, .after = "zed\nAnna\n", .existsAfter = true},
        Case{.name = "replace_rename", .before = kSample, .missing = false, .ops = {"replace", "bob", "robert"},
             .said = {"replace 0 [bob] [robert]"}, .after = "Anna\nrobert\n", .existsAfter = true},
        Case{.name = "replace_case_only_rename", .before = kSample, .missing = false,
             .ops = {"replace", "bob", "Bob"}, .said = {"replace 0 [bob] [Bob]"}, .after = "Anna\nBob\n",
             .existsAfter = true},
        Case{.name = "replace_missing_delete_only", .before = "", .missing = true, .ops = {"replace", "bob", "-"},
             .said = {"replace 0 [bob]"}, .after = "", .existsAfter = false},
        // names a collation takes for Anna's are other users' names
        Case{.name = "replace_soft_hyphen_keeps_anna", .before = kSample, .missing = false,
             .ops = {"replace", "An\u00adna", "Xavier"}, .said = {"replace 0 [An\u00adna] [Xavier]"},
             .after = "Anna\nbob\nXavier\n", .existsAfter = true},
        Case{.name = "add_zero_width_space_beside_anna", .before = kSample, .missing = false,
             .ops = {"add", "An\u200bna,ANNA"}, .said = {"add 0 [An\u200bna]"},
             .after = "Anna\nbob\nAn\u200bna\n", .existsAfter = true},
        Case{.name = "delete_grapheme_joiner_keeps_anna", .before = kSample, .missing = false,
             .ops = {"del", "case:An\u034fna"}, .said = {"del 0 [An\u034fna]"}, .after = "Anna\nbob\n",
             .existsAfter = true},
        Case{.name = "byte_ordered_list_refused", .before = kSample, .missing = false,
             .ops = {"del", "byte:bob", "add", "byte:zed"},
             .said = {"del -1 [bob] 0x0D00", "add -1 [zed] 0x0D00"}, .after = kSample, .existsAfter = true},
        Case{.name = "line_break_in_name_refused", .before = kSample, .missing = false,
             .ops = {"add", "eve\nroot"}, .said = {"add -1 [eve\\nroot] 0x0D00"}, .after = kSample,
             .existsAfter = true}),
    [](const ::testing::TestParamInfo<Case> &i) { return std::string(i.param.name); });

TEST_F(FtpChroot, ReplaceGivesTheBytesOfDeleteThenAdd)
{
    const Lines del = {"bob", "ANNA", "zed"};
    const Lines add = {"anna", "Carl", "robert"};
    // The second start file has an unsorted order and a comment between names, so the check covers
    // more than the sample's layout.
    for (const std::string &before : {kSample, std::string("robert\nbob\n#x\ncarl\n")}) {
        app.writeFile(kConf, before);
        run({"del", "bob,ANNA,zed", "add", "anna,Carl,robert"});
        const std::string twoCalls = conf();
        app.writeFile(kConf, before);
        run({"replace", "bob,ANNA,zed", "anna,Carl,robert"});
        // The comparison is byte for byte, so replace must match the order and line breaks of a
        // delete followed by an add, not just the same set of names.
        EXPECT_EQ(conf(), twoCalls) << before;
    }
}

TEST_F(FtpChroot, ListThatCannotBeReadIsNeitherEmptiedNorReplaced)
{
    app.mkdir(kConf);  // opens, but every read fails
    // Every op fails with the read error 0x0A00, and no op carries on as if the list were empty.
    EXPECT_EQ(run({"enum", "", "add", "zed", "del", "zed", "replace", "bob", "zed"}),
              (Lines{"enum -1 [] 0x0A00", "add -1 [zed] 0x0A00", "del -1 [zed] 0x0A00",
                     "replace -1 [bob] [zed] 0x0A00"}));
    // An empty change set means no op created, replaced or removed any file in the root.
    EXPECT_TRUE(app.changes().empty());
}

TEST_F(FtpChroot, FailedRewriteLeavesTheListAndNoTemporaryFile)
{
    app.writeFile(kConf, sample, 0640);
    // The failing fsync on a file named after the list with a dot makes the replace fail with
    // 0x0B00.
    EXPECT_EQ(run({"fsync-fails", "replace", "bob", "robert"}), (Lines{"replace -1 [bob] [robert] 0x0B00"}));
    EXPECT_EQ(conf(), sample);
    // No change in the root means nothing beside the list is left behind after the failed rewrite.
    EXPECT_TRUE(app.changes().empty());
}

TEST_F(FtpChroot, RewriteKeepsTheModeAndALinkInARootOnlyFolderWritingItsTarget)
{
    app.writeFile(kConf, sample, 0640);
    EXPECT_EQ(run({"del", "zed"}), (Lines{"del 0 [zed]"}));
    // stat's %a and %F give the octal mode and the file type, so this checks that the rewrite kept
    // 0640 and that the list is still a regular file.
    const approot::RunResult st = app.run({"/usr/bin/stat", "-c", "%a %F", kConf});
    EXPECT_EQ(st.out, "640 regular file\n");

    app.writeFile("/var/other", "keep\n");
    app.symlink("/var/other", kConf);
    EXPECT_EQ(run({"add", "zed"}), (Lines{"add 0 [zed]"}));
    // The add lands in the link's target, after its existing "keep" line.
    EXPECT_EQ(app.readFile("/var/other"), "keep\nzed\n");
    // The path is still a link to the same target after the rewrite.
    EXPECT_EQ(app.run({"/usr/bin/readlink", kConf}).out, "/var/other\n");
}

}  // namespace
