// The dumps of the user, group and share sets inside the appliance root:
// which files are moved in, in what order, when a move fails; whether the
// set then still passes as current; the log lines, each in its family's
// words.  The probe of this folder lives here.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <functional>
#include <map>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "../cacheguard/cacheguard_fixture.h"
#include "base/err/vral_err.h"
#include "failcall.h"
#include "services/group/vexa_group.h"
#include "services/share/vexa_share.h"
#include "services/user/vexa_user.h"

namespace {

using vexatest::probe::result;
using vexatest::probe::say;

// Every file a dump rewrites, in the order the sets' dumps move them in.
const char *const kTargets[] = {"/usr/vexa/etc/private/smbpasswd",
                                "/etc/shadow",
                                "/etc/passwd",
                                "/etc/vexauser.conf",
                                "/etc/group",
                                "/etc/group_desc",
                                "/usr/vexa/etc/smb.conf"};

// The probe runs before the program's own objects are made: its state
// lives in a function.
std::map<std::string, ino_t> &marked()
{
    static std::map<std::string, ino_t> m;
    return m;
}
VEXAUSERDB *gUsers = nullptr;
VEXAGROUPDB *gGroups = nullptr;
VEXASHAREDB *gShares = nullptr;

int dumpOf(const std::string &set)
{
    return set == "user" ? VEXAUserDBDump(gUsers) : set == "group" ? VEXAGroupDBDump(gGroups) : VEXAShareDBDump(gShares);
}

// The probe's operations, each taking its operands from next.
using Op = std::function<void(vexatest::probe::Ops &next)>;
const std::map<std::string, Op> &operations()
{
    static const std::map<std::string, Op> all = {
        // open SET: the handle every later dump of SET uses
        {"open",
         [](vexatest::probe::Ops &next) {
             const std::string set = next();
             const bool ok = set == "user"    ? (gUsers = VEXAUserDBOpen()) != nullptr
                             : set == "group" ? (gGroups = VEXAGroupDBOpen()) != nullptr
                                              : (gShares = VEXAShareDBOpen()) != nullptr;
             say("open " + set + (ok ? " ok" : " null " + vexatest::probe::hex(VRALErrGet())));
         }},
        {"dump",
         [](vexatest::probe::Ops &next) {
             const std::string set = next();
             say(result("dump " + set, dumpOf(set)));
         }},
        // failrename PATH: the next rename onto PATH fails (EIO)
        {"failrename",
         [](vexatest::probe::Ops &next) { failcall::Arm({.call = failcall::Call::Rename, .pathPrefix = next()}); }},
        // age PATH: another modification time, as an edit gives
        {"age",
         [](vexatest::probe::Ops &next) {
             const struct utimbuf t = {1000000000, 1000000000};
             say(result("age", utime(next().c_str(), &t)));
         }},
        {"mark",
         [](vexatest::probe::Ops &) {
             for (const char *p : kTargets) {
                 struct stat st {};
                 stat(p, &st);
                 marked()[p] = st.st_ino;
             }
         }},
        // the files replaced since "mark", in the dumps' order
        {"moved",
         [](vexatest::probe::Ops &) {
             std::string out = "moved";
             for (const char *p : kTargets) {
                 struct stat st {};
                 if (stat(p, &st) == 0 && st.st_ino != marked()[p])
                     out += std::string(" ") + p;
             }
             say(out);
         }},
        {"leftovers", [](vexatest::probe::Ops &) { say("leftovers [" + guardtest::leftovers() + "]"); }},
    };
    return all;
}

int probe(std::vector<std::string> ops)
{
    vexatest::probe::Ops next(std::move(ops));
    while (next.more()) {
        const auto op = operations().find(next());
        if (op == operations().end())
            return 2;
        op->second(next);
    }
    return 0;
}

}  // namespace

VEXATEST_ROOT_PROBE(probe)

namespace {

using Lines = guardtest::Lines;

struct DumpCase {
    const char *name;
    const char *set;
    Lines before;  // ops between the open and the dump
    int first;     // the dump's code (0: it succeeded)
    const char *moved;
    Lines logs;  // the dump files' lines: "<file> <text>"
    int second;  // the code of a second dump on the same handle
};

std::string dumpSaid(const char *set, int code)
{
    return std::string("dump ") + set + (code == 0 ? " 0" : " -1 " + vexatest::probe::hex(code));
}

void PrintTo(const DumpCase &c, std::ostream *os)
{
    *os << c.name;
}

class AccountDump : public guardtest::GuardRoot, public ::testing::WithParamInterface<DumpCase> {
protected:
    // The lines the dump files wrote, less their line numbers.
    Lines dumpLogs()
    {
        static const std::regex kLine(R"(([a-z_]+_db_dump\.cpp):[0-9]+ (.*)$)");
        Lines out;
        for (const std::string &l : app.syslog()) {
            std::smatch m;
            if (std::regex_search(l, m, kLine))
                out.push_back(m[1].str() + " " + m[2].str());
        }
        return out;
    }
};

TEST_P(AccountDump, MovesInOrderAndMarksASetOfSeveralFilesStaleWhenAMoveFails)
{
    const DumpCase &c = GetParam();
    Lines ops = {"open", c.set, "mark"};
    ops.insert(ops.end(), c.before.begin(), c.before.end());
    for (const char *op : {"dump", c.set, "moved", "leftovers", "dump", c.set})
        ops.push_back(op);
    const Lines said = vexatest::probe::run(app, ops);
    ASSERT_GE(said.size(), 4u);
    EXPECT_EQ(said[0], std::string("open ") + c.set + " ok");
    const size_t at = said.size() - 4;
    EXPECT_EQ(said[at], dumpSaid(c.set, c.first));
    EXPECT_EQ(said[at + 1], c.moved);
    EXPECT_EQ(said[at + 2], "leftovers []");
    EXPECT_EQ(said[at + 3], dumpSaid(c.set, c.second));
    EXPECT_EQ(dumpLogs(), c.logs);
}

const char kUserStale[] = "user_db_dump.cpp user db does not mirror the account files, not dumped";
const char kGroupStale[] = "group_db_dump.cpp group db does not mirror the group files, not dumped";
const char kGroupMove[] = "group_db_dump.cpp GROUPIRenameTempFiles() failed!! errno=5/Input/output error";
const char kSmb[] = "/usr/vexa/etc/private/smbpasswd";
const char kConf[] = "/usr/vexa/etc/smb.conf";

INSTANTIATE_TEST_SUITE_P(
    Sets, AccountDump,
    ::testing::Values(
        DumpCase{"user_whole", "user", {}, 0,
                 "moved /usr/vexa/etc/private/smbpasswd /etc/shadow /etc/passwd /etc/vexauser.conf", {},
                 0},
        DumpCase{"user_smbpasswd_fails", "user", {"failrename", kSmb}, ERR_RENAME_FAILED, "moved", {kUserStale},
                 ERR_OPEN_FAILED},
        DumpCase{"user_shadow_fails", "user", {"failrename", "/etc/shadow"}, ERR_RENAME_FAILED,
                 "moved /usr/vexa/etc/private/smbpasswd", {kUserStale}, ERR_OPEN_FAILED},
        DumpCase{"user_passwd_fails", "user", {"failrename", "/etc/passwd"}, ERR_RENAME_FAILED,
                 "moved /usr/vexa/etc/private/smbpasswd /etc/shadow", {kUserStale}, ERR_OPEN_FAILED},
        DumpCase{"user_vexauser_fails", "user", {"failrename", "/etc/vexauser.conf"}, ERR_RENAME_FAILED,
                 "moved /usr/vexa/etc/private/smbpasswd /etc/shadow /etc/passwd", {kUserStale},
                 ERR_OPEN_FAILED},
        DumpCase{"user_edited_since_open", "user", {"age", "/etc/shadow"}, ERR_OPEN_FAILED, "moved", {kUserStale, kUserStale},
                 ERR_OPEN_FAILED},
        DumpCase{"group_whole", "group", {}, 0, "moved /etc/group /etc/group_desc", {}, 0},
        DumpCase{"group_group_fails", "group", {"failrename", "/etc/group"}, ERR_RENAME_FAILED, "moved", {kGroupMove, kGroupStale},
                 ERR_OPEN_FAILED},
        DumpCase{"group_desc_fails", "group", {"failrename", "/etc/group_desc"}, ERR_RENAME_FAILED, "moved /etc/group",
                 {kGroupMove, kGroupStale}, ERR_OPEN_FAILED},
        DumpCase{"group_edited_since_open", "group", {"age", "/etc/group_desc"}, ERR_OPEN_FAILED, "moved",
                 {kGroupStale, kGroupStale}, ERR_OPEN_FAILED},
        DumpCase{"share_whole", "share", {}, 0, "moved /usr/vexa/etc/smb.conf", {}, 0},
        // one file: as it was, the set may still be dumped over it
        DumpCase{"share_conf_fails", "share", {"failrename", kConf}, ERR_RENAME_FAILED, "moved", {}, 0},
        DumpCase{"share_edited_since_open",
                 "share",
                 {"age", kConf},
                 ERR_OPEN_FAILED,
                 "moved",
                 {"share_db_dump.cpp share db does not mirror /usr/vexa/etc/smb.conf, not dumped",
                  "share_db_dump.cpp share db does not mirror /usr/vexa/etc/smb.conf, not dumped"},
                 ERR_OPEN_FAILED}),
    [](const ::testing::TestParamInfo<DumpCase> &i) { return std::string(i.param.name); });

}  // namespace
