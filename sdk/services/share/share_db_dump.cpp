/*
 * Writes the share cache back out as smb.conf text. A cursor walk over the stored records turns
 * reserved sections' line lists and share records, with each share's extra lines, into text.
 * Sections kept verbatim are gathered apart and appended after everything else. The generic dump
 * routine owns the output file and the check that the cache still mirrors it; fill only fills the
 * string it is handed.
 */
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "base/string/heap_ptr.h"
#include "services/accounts/account_dump.h"
#include "services/share/share_internal.h"

namespace {

// Cursor output buffers for one record; the destructor frees whatever the last read left in them.
struct Walk {
    char *key = nullptr;
    char *data = nullptr;
    int cbKey = 0;
    int cbData = 0;
    ~Walk()
    {
        free(key);
        free(data);
    }
};

// A stored line list: "[item 0]" and each further item, as the format
// gives; 0 or -1.
int listDump(const Walk &w, const char *head, const char *line, std::string &out)
{
    if (w.data == nullptr || w.cbData <= 0) {
        VRAL_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // Item 0 is the section's name or first line, so an empty list is a format error, while a
    // failed unpack keeps the error it set.
    vral::HeapPtr<VRALSzList> list(VEXAListDBUnpack(w.data, w.cbData));
    if (!list || list->nItem < 1) {
        const int code = list ? ERR_BAD_FORMAT : VRALErrGet();
        VRAL_LOG_ERR("errno=%d VEXAListDBUnpack() failed!!", code);
        VRAL_ERR_SET(code);
        return -1;
    }
    // With head "[" and line "\t", the list {"global", "a = 1"} gives "[global]\n\ta = 1\n"; with
    // both empty, each item is written unchanged on its own line.
    for (int i = 0; i < list->nItem; ++i) {
        out += i == 0 ? head : line;
        out += VRALSzListItem(list.get(), i);
        out += i == 0 && head[0] == '[' ? "]\n" : "\n";
    }
    return 0;
}

// Writes "\tkey=nobody,<list>,nobody\n"; an empty list gives "\tkey=nobody,nobody\n" with no
// doubled comma.
void listLine(std::string &out, const char *key, const char *list)
{
    out += "\t";
    out += key;
    out += "=nobody,";
    out += vexashare::listToConf(list);
    if (list[0] != '\0')
        out += ",";
    out += "nobody\n";
}

int generalSectionDump(VEXABDB *h, const Walk &w, std::string &out)
{
    if (w.data == nullptr || w.cbData <= 0) {
        VRAL_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    VEXASHARE *raw = nullptr;
    if (VEXAShareDBUnPack(w.data, w.cbData, &raw) != 0) {
        VEXAShareFree(raw);
        VRAL_LOG_ERR("VEXAShareDBUnPack() failed!! vexaerr=0x%04X", VRALErrGet());
        return -1;
    }
    vral::HeapPtr<VEXASHARE> s(raw);
    // Valid users is the read list and the write list joined by one comma, with no comma when
    // either side is empty.
    std::string valid = s->szReadList;
    if (!valid.empty() && s->szWriteList[0] != '\0')
        valid += ",";
    valid += s->szWriteList;
    // RemoveSameUsers works in place and may shorten the text, so the string is cut back to its
    // new NUL below.
    if (RemoveSameUsers(valid.data()) < 0) {
        VRAL_LOG_ERR("RemoveSameUsers() failed! vexaerr=0x%04X, szUserList=[%s]", VRALErrGet(), valid.c_str());
        return -1;
    }
    valid.resize(strlen(valid.c_str()));
    char guestOk[32];
    char writeable[32];
    if (ShareFTypeSetToConf(s->fType, guestOk, writeable, sizeof guestOk, sizeof writeable) != 0) {
        VRAL_LOG_ERR("ShareFTypeSetToConf() failed! vexaerror=0x%04X, session[%s], fType=%d", VRALErrGet(), s->szName,
                     s->fType);
        return -1;
    }
    out += "[" + std::string(s->szName) + "]\n";
    listLine(out, "invalid users", s->szInvalidUsers);
    listLine(out, "valid users", valid.c_str());
    // samba takes quotes in a comment as its text
    out += "\tcomment=" + std::string(s->szComment) + "\n";
    out += "\tpath=" + std::string(s->szPath) + "\n";
    out += "\tguest ok=" + std::string(guestOk) + "\n";
    out += std::string("\tbrowseable=") + (s->fBrowseable != 0 ? "yes" : "no") + "\n";
    out += std::string("\tftp write only=") + (s->fFtpWriteOnly != 0 ? "yes" : "no") + "\n";
    listLine(out, "read list", s->szReadList);
    listLine(out, "write list", s->szWriteList);
    out += "\twriteable=" + std::string(writeable) + "\n";
    // then the share's parameters its record does not hold, as read
    std::vector<std::string> extras;
    // cbKey - 1 leaves out the key's NUL, the length the extras were stored under.
    if (vexashare::extraGet(h, w.key, w.cbKey - 1, &extras) != 0)
        return -1;
    for (const std::string &line : extras)
        out += line + "\n";
    return 0;
}

// Reserved sections (their keys sort first), the shares, then the
// sections the parse kept as read.
int fill(VEXABDB *h, std::string &out)
{
    std::string kept;
    Walk w;
    // The first read uses BDB_CURSOR_FIRST; the cursor is then switched to BDB_CURSOR_NEXT for
    // every later read in the loop.
    if (VEXABDbCursorSetType(h, BDB_CURSOR_FIRST) != 0) {
        VRAL_LOG_ERR("VEXABDbCursorSetType() failed, vexaerr=0x%04X", VRALErrGet());
        return -1;
    }
    int r = VEXABDbCursorGet(h, 0, &w.key, &w.cbKey, &w.data, &w.cbData);
    if (VEXABDbCursorSetType(h, BDB_CURSOR_NEXT) != 0) {
        VRAL_LOG_ERR("VEXABDbCursorSetType() failed, vexaerr=0x%04X", VRALErrGet());
        return -1;
    }
    for (; r == 0; r = VEXABDbCursorGet(h, 0, &w.key, &w.cbKey, &w.data, &w.cbData)) {
        // the meta keys are stored without a NUL: passed over first
        if (w.key != nullptr && w.cbKey > 0 && w.key[0] == '#' && w.key[w.cbKey - 1] != '\0')
            continue;
        // A key without a closing NUL is skipped with a warning rather than ending the dump.
        if (w.key == nullptr || w.cbKey <= 0 || w.key[w.cbKey - 1] != '\0') {
            syslog(LOG_WARNING, "%s:%d VEXABDbCursorGet() get a NULL key!", __FILE_NAME__, __LINE__);
            continue;
        }
        // A '#' key is either a reserved section, stored as its name after the '#', or a kept
        // section, whose text goes to kept so it lands after the shares; any other '#' key writes
        // nothing here.
        if (w.key[0] == '#') {
            int d = 0;
            if (VEXAShareSectionTypeGet(w.key + 1) == 1)
                d = listDump(w, "[", "\t", out);
            else if (strncmp(w.key, vexashare::kKeptPrefix, sizeof vexashare::kKeptPrefix - 1) == 0)
                d = listDump(w, "", "", kept);
            if (d != 0) {
                VRAL_LOG_ERR("ReservedSectionDump() failed! key=%s, vexaerr=0x%04X", w.key + 1, VRALErrGet());
                return -1;
            }
        } else if (generalSectionDump(h, w, out) != 0) {
            VRAL_LOG_ERR("GeneralSectionDump() failed!! key=%s, vexaerr=0x%04X", w.key, VRALErrGet());
            return -1;
        }
    }
    // The loop stops on the first failed read, and only ERR_END_OF_RECORDS marks a complete walk.
    if (VRALErrGet() != ERR_END_OF_RECORDS)
        return -1;
    out += kept;
    return 0;
}

// One output: SHARE_CONF, paired with SHARE_CONF_TMP, mode 0644.
const vexaaccounts::DumpFile kDumpFiles[] = {{SHARE_CONF, SHARE_CONF_TMP, 0644}};

}  // namespace

extern "C" int VEXAShareDBDump(VEXASHAREDB *db)
{
    // an edit of smb.conf made since the cache was built is never
    // overwritten by it
    const vexaaccounts::DumpLog log = {VRAL_LOG_SITE, "share db does not mirror " SHARE_CONF ", not dumped",
                                       nullptr, "ShareDbConfSyncTimeSet() failed!"};
    // Whether the cache is open is passed on to dumpSet rather than checked here; fill runs on the
    // share database's handle.
    const bool open = db != nullptr && db->pShareDB != nullptr;
    return vexaaccounts::dumpSet(vexaaccounts::kShareSet, db, open, kDumpFiles, log,
                                 [&](std::span<std::string *const> files) { return fill(db->pShareDB, *files[0]); });
}
