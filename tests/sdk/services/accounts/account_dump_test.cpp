// The dumps of the user, group and share sets inside the appliance root:
// which files are moved in, in what order, when a move fails; whether the
// set then still passes as current; the log lines, each in its family's
// words.  The probe of this folder lives here.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstdio>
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

int probe(std::vector<std::string> ops)
{
    vexatest::probe::Ops next(std::move(ops));
    while (next.more()) {
        const std::string op = next();
        if (op == "open") {
            // open SET: the handle every later dump of SET uses
            const std::string set = next();
            bool ok;
            if (set == "user")
                ok = (gUsers = VEXAUserDBOpen()) != nullptr;
            else if (set == "group")
                ok = (gGroups = VEXAGroupDBOpen()) != nullptr;
            else
                ok = (gShares = VEXAShareDBOpen()) != nullptr;
            say("open " + set + (ok ? " ok" : " null " + vexatest::probe::hex(VRALErrGet())));
        } else if (op == "dump") {
            const std::string set = next();
            const int r = set == "user"    ? VEXAUserDBDump(gUsers)
                          : set == "group" ? VEXAGroupDBDump(gGroups)
                                           : VEXAShareDBDump(gShares);
            say(result("dump " + set, r));
        } else if (op == "failrename") {
            // failrename PATH: the next rename onto PATH fails (EIO)
            failcall::Arm({.call = failcall::Call::Rename, .pathPrefix = next()});
        } else if (op == "age") {
            // age PATH: another modification time, as an edit gives
            const std::string path = next();
            const struct utimbuf t = {1000000000, 1000000000};
            say(result("age", utime(path.c_str(), &t)));
        } else if (op == "mark") {
            for (const char *p : kTargets) {
                struct stat st {};
                stat(p, &st);
                marked()[p] = st.st_ino;
            }
        } else if (op == "moved") {
            // the files replaced since "mark", in the dumps' order
            std::string out = "moved";
            for (const char *p : kTargets) {
                struct stat st {};
                if (stat(p, &st) == 0 && st.st_ino != marked()[p])
                    out += std::string(" ") + p;
            }
            say(out);
        } else if (op == "leftovers") {
            std::string out = "leftovers";
            FILE *fp = popen("ls -d /etc/*.tmp /etc/group_tmp /usr/vexa/etc/smb.conf.tmp "
                             "/usr/vexa/etc/private/*.tmp 2>/dev/null",
                             "re");
            char b[512];
            while (fp != nullptr && fgets(b, sizeof b, fp) != nullptr)
                out += std::string(" ") + b;
            if (fp != nullptr)
                pclose(fp);
            say(out);
        } else {
            say("unknown " + op);
            return 2;
        }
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
    const char *first;
    const char *moved;
    Lines logs;          // the dump files' lines: "<file> <text>"
    const char *second;  // a second dump on the same handle
};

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
    EXPECT_EQ(said[at], c.first);
    EXPECT_EQ(said[at + 1], c.moved);
    EXPECT_EQ(said[at + 2], "leftovers");
    EXPECT_EQ(said[at + 3], c.second);
    EXPECT_EQ(dumpLogs(), c.logs);
}

const char kUserStale[] = "user_db_dump.cpp user db does not mirror the account files, not dumped";
const char kGroupStale[] = "group_db_dump.cpp group db does not mirror the group files, not dumped";
const char kGroupMove[] = "group_db_dump.cpp GROUPIRenameTempFiles() failed!! errno=5/Input/output error";
const char kUserMoveFailed[] = "dump user -1 0x2800";
const char kGroupMoveFailed[] = "dump group -1 0x2800";
const char kShareMoveFailed[] = "dump share -1 0x2800";
const char kSmb[] = "/usr/vexa/etc/private/smbpasswd";
const char kConf[] = "/usr/vexa/etc/smb.conf";

INSTANTIATE_TEST_SUITE_P(
    Sets, AccountDump,
    ::testing::Values(
        DumpCase{"user_whole", "user", {}, "dump user 0",
                 "moved /usr/vexa/etc/private/smbpasswd /etc/shadow /etc/passwd /etc/vexauser.conf", {},
                 "dump user 0"},
        DumpCase{"user_smbpasswd_fails", "user", {"failrename", kSmb}, kUserMoveFailed, "moved", {kUserStale},
                 "dump user -1 0x0900"},
        DumpCase{"user_shadow_fails", "user", {"failrename", "/etc/shadow"}, kUserMoveFailed,
                 "moved /usr/vexa/etc/private/smbpasswd", {kUserStale}, "dump user -1 0x0900"},
        DumpCase{"user_passwd_fails", "user", {"failrename", "/etc/passwd"}, kUserMoveFailed,
                 "moved /usr/vexa/etc/private/smbpasswd /etc/shadow", {kUserStale}, "dump user -1 0x0900"},
        DumpCase{"user_vexauser_fails", "user", {"failrename", "/etc/vexauser.conf"}, kUserMoveFailed,
                 "moved /usr/vexa/etc/private/smbpasswd /etc/shadow /etc/passwd", {kUserStale},
                 "dump user -1 0x0900"},
        DumpCase{"user_edited_since_open", "user", {"age", "/etc/shadow"}, "dump user -1 0x0900", "moved", {kUserStale, kUserStale},
                 "dump user -1 0x0900"},
        DumpCase{"group_whole", "group", {}, "dump group 0", "moved /etc/group /etc/group_desc", {}, "dump group 0"},
        DumpCase{"group_group_fails", "group", {"failrename", "/etc/group"}, kGroupMoveFailed, "moved", {kGroupMove, kGroupStale},
                 "dump group -1 0x0900"},
        DumpCase{"group_desc_fails", "group", {"failrename", "/etc/group_desc"}, kGroupMoveFailed, "moved /etc/group",
                 {kGroupMove, kGroupStale}, "dump group -1 0x0900"},
        DumpCase{"group_edited_since_open", "group", {"age", "/etc/group_desc"}, "dump group -1 0x0900", "moved",
                 {kGroupStale, kGroupStale}, "dump group -1 0x0900"},
        DumpCase{"share_whole", "share", {}, "dump share 0", "moved /usr/vexa/etc/smb.conf", {}, "dump share 0"},
        // one file: as it was, the set may still be dumped over it
        DumpCase{"share_conf_fails", "share", {"failrename", kConf}, kShareMoveFailed, "moved", {}, "dump share 0"},
        DumpCase{"share_edited_since_open",
                 "share",
                 {"age", kConf},
                 "dump share -1 0x0900",
                 "moved",
                 {"share_db_dump.cpp share db does not mirror /usr/vexa/etc/smb.conf, not dumped",
                  "share_db_dump.cpp share db does not mirror /usr/vexa/etc/smb.conf, not dumped"},
                 "dump share -1 0x0900"}),
    [](const ::testing::TestParamInfo<DumpCase> &i) { return std::string(i.param.name); });

}  // namespace
