#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "base/err/err_guard.h"
#include "base/file/vral_file.h"
#include "base/string/heap_ptr.h"
#include "base/string/vral_string.h"
#include "services/account/smb_conf_syntax.h"
#include "services/share/share_internal.h"

namespace {

using vexashare::ParseDbs;

enum SecType { kNone = -1, kShare = 0, kReserved = 1 };

// The section being read.
struct Section {
    int type = kNone;
    char name[SHARE_SECTION_SIZE] = "";
    VRALSzList *lines = PslVRALSzListAlloc(512);  // reserved: trimmed; share: as read
    VRALSzHash *pairs = VRALSzHashAlloc(1024);
    VRALSzList *extras = PslVRALSzListAlloc(512);  // share: lines of parameters the record does not hold
    bool representable = true;                      // share: every setting fits the record
    Section() = default;
    Section(const Section &) = delete;
    Section &operator=(const Section &) = delete;
    ~Section()
    {
        VRALSzListFree(lines);
        VRALSzHashFree(pairs);
        VRALSzListFree(extras);
    }
    bool ok() const { return lines != nullptr && pairs != nullptr && extras != nullptr; }
};

// A share section that the parse refuses is kept as it was read, and the
// dump writes it back after the shares: dropping it would delete it from
// smb.conf.
int keepVerbatim(VEXASHAREDB *db, const VRALSzList *lines, const char *name, int *kept)
{
    if (vexashare::keptStore(db->pShareDB, ++*kept, lines) != 0) {
        VRAL_LOG_ERR("cannot keep section [%s]. vexaerr=0x%04X", name, VRALErrGet());
        return -1;
    }
    return 0;
}

// samba reads a later reserved section of the same name as more lines of
// the first: its lines go after those stored, under the first spelling.
// 0 (lines then holds them all, name the first spelling) or -1.
int mergeReserved(VEXASHAREDB *db, VRALSzList *&lines, char (&name)[SHARE_SECTION_SIZE])
{
    std::string key = "#";
    for (const char *p = name; *p != '\0'; ++p)
        key += *p >= 'a' && *p <= 'z' ? static_cast<char>(*p - 'a' + 'A') : *p;
    char *data = nullptr;
    int cb = 0;
    const int got = VEXABDbGet(db->pShareDB, key.c_str(), static_cast<int>(key.size()) + 1, &data, &cb);
    vral::HeapPtr<char> own(data);
    if (got != 0)
        return VRALErrGet() == ERR_NOT_FOUND ? 0 : -1;
    VRALSzList *stored = VEXAListDBUnpack(data, cb);
    if (stored == nullptr)
        return -1;
    int r = 0;
    for (int i = 1; r == 0 && i < lines->nItem; ++i)
        r = VRALSzListPush(&stored, VRALSzListItem(lines, i)) < 0 ? -1 : 0;
    if (stored == nullptr)
        return -1;
    if (stored->nItem < 1)
        r = -1;
    if (r == 0)
        snprintf(name, sizeof name, "%s", VRALSzListItem(stored, 0));
    std::swap(stored, lines);
    VRALSzListFree(stored);
    return r;
}

// Stores the open section: 0 stored or kept, -1 when the cache failed.
// Beyond the section it takes what the build opened once (the group and
// user databases behind a share's lists) and the count of sections kept
// verbatim; a reserved section merged with an earlier one of its name
// comes back in lines and name.
int ShareDBSetOne(VEXASHAREDB *db, VRALSzList *&lines, VRALSzHash *pairs, char (&name)[SHARE_SECTION_SIZE],
                  int iSecType, const ParseDbs &dbs, int *kept, const VRALSzList *extras, bool representable)
{
    if (db == nullptr || lines == nullptr || pairs == nullptr) {
        VRAL_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    if (iSecType == kReserved) {
        if (mergeReserved(db, lines, name) != 0 || VEXAListDBSet(db->pShareDB, name, lines) != 0) {
            VRAL_LOG_ERR("VEXAListDBSet [%s] failed. vexaerr=0x%04X", name, VRALErrGet());
            return -1;
        }
        return 0;
    }
    if (iSecType != kShare)
        return 0;
    if (pairs->nItem == 0) {
        VRAL_LOG_ERR("section [%s] holds no key", name);
        return keepVerbatim(db, lines, name, kept);
    }
    // rewritten from a record that cannot say what samba reads, the
    // section would change: it stays as it stands
    if (!representable) {
        VRAL_LOG_ERR("section [%s] holds settings no share record expresses, kept as read", name);
        return keepVerbatim(db, lines, name, kept);
    }
    vral::HeapPtr<VEXASHARE> rec(vexashare::allocFromConf(name, pairs, dbs));
    if (!rec) {
        VRAL_LOG_ERR("ShareAllocFromConf [%s] failed. vexaerr=0x%04X", name, VRALErrGet());
        return vexabdb::outOfMemory() ? -1 : keepVerbatim(db, lines, name, kept);
    }
    if (vexashare::dbSet(db, nullptr, rec.get(), false) != 0) {
        VRAL_LOG_ERR("VEXAShareDBSet failed. vexaerr=0x%04X", VRALErrGet());
        return vexabdb::outOfMemory() ? -1 : keepVerbatim(db, lines, name, kept);
    }
    char key[SHARE_KEY_SIZE];
    const int len = vexaaccounts::keyForm(rec->szName, key, sizeof key);
    if (extras->nItem > 0 && (len < 0 || vexashare::extraStore(db->pShareDB, key, len, extras) != 0)) {
        VRAL_LOG_ERR("cannot keep the other lines of [%s]. vexaerr=0x%04X", name, VRALErrGet());
        return -1;
    }
    return 0;
}

// Empties what the section held for the next one: a share's pairs and the
// lines it keeps as read (for a verbatim copy), a reserved section's lines.
void ShareDBSectionReset(VRALSzList *lines, VRALSzHash *pairs, int iSecType)
{
    if (iSecType == kShare && pairs->nItem > 0)
        VRALSzHashClear(pairs);
    if ((iSecType == kShare || iSecType == kReserved) && lines->nItem > 0)
        VRALSzListClear(lines);
}

// One line of a share section as samba reads it (continuation lines
// joined): a setting the record holds into the section's pairs, in this
// system's spelling; the lines of any other parameter, comment or stray
// line kept to be written back as they were.
int shareLine(Section &sec, const smbconf::Reader &in)
{
    for (const std::string &raw : in.raw()) {
        if (VRALSzListPush(&sec.lines, raw.c_str()) < 0)
            return -1;
    }
    const std::string &line = in.line();
    if (line.find_first_not_of(" \t\r") == std::string::npos)
        return 0;
    const std::optional<smbconf::Param> p = smbconf::param(line);
    bool inverted = false;
    const char *key = p ? vexashare::confKey(p->name, &inverted) : nullptr;
    if (key == nullptr) {
        for (const std::string &raw : in.raw()) {
            if (VRALSzListPush(&sec.extras, raw.c_str()) < 0)
                return -1;
        }
        return 0;
    }
    std::string value = p->value;
    if (vexashare::isBoolKey(key)) {
        const std::optional<bool> b = smbconf::boolValue(value);
        if (!b)
            sec.representable = false;
        value = b && *b != inverted ? "yes" : "no";
    } else if (vexashare::isListKey(key)) {
        const std::optional<std::string> list = vexashare::listFromConf(value);
        if (!list)
            sec.representable = false;
        value = list.value_or("");
    }
    // a comment or path is taken as samba takes it, quotes included
    return VRALSzHashSetValue(&sec.pairs, key, value.c_str()) < 0 ? -1 : 0;
}

int reservedLine(Section &sec, const char *line)
{
    std::string trimmed(line);
    VRALStrTrimSpace(trimmed.data(), nullptr);
    return VRALSzListPush(&sec.lines, trimmed.c_str()) < 0 ? -1 : 0;
}

int sectionLine(Section &sec, const char *line)
{
    if (VEXAShareParseSectionName(line, sec.name, sizeof sec.name) != 0) {
        VRAL_LOG_ERR("Failed to parse section name[%s], vexaerr=0x%04X", line, VRALErrGet());
        return 0;
    }
    sec.type = VEXAShareSectionTypeGet(sec.name) == 1 ? kReserved : kShare;
    // a reserved section's item 0 is its name, a share's its line as read
    if (VRALSzListPush(&sec.lines, sec.type == kReserved ? sec.name : line) < 0) {
        VRAL_LOG_ERR("VRALSzListPush [%s] failed!! vexaerr=0x%04X", line, VRALErrGet());
        return -1;
    }
    return 0;
}

int parse(FILE *fp, VEXASHAREDB *db)
{
    Section sec;
    ParseDbs dbs;
    if (!sec.ok()) {
        VRAL_ERR_SET(ERR_OUT_OF_MEMORY);
        return -1;
    }
    if (dbs.open() != 0) {
        VRAL_LOG_ERR("cannot open the group and user databases. vexaerr=0x%04X", VRALErrGet());
        return -1;
    }
    int kept = 0;
    smbconf::Reader reader(fp);
    int r = 0;
    auto store = [&] {
        const int set = ShareDBSetOne(db, sec.lines, sec.pairs, sec.name, sec.type, dbs, &kept, sec.extras,
                                      sec.representable);
        ShareDBSectionReset(sec.lines, sec.pairs, sec.type);
        if (sec.extras->nItem > 0)
            VRALSzListClear(sec.extras);
        sec.representable = true;
        return set;
    };
    while (r == 0 && reader.next()) {
        const std::string &line = reader.line();
        if (smbconf::isSectionLine(line)) {
            r = store();
            sec.type = kNone;
            if (r == 0)
                r = sectionLine(sec, line.c_str());
        } else if (sec.type == kReserved) {
            for (const std::string &raw : reader.raw()) {
                if (r == 0)
                    r = reservedLine(sec, raw.c_str());
            }
        } else if (sec.type == kShare) {
            r = shareLine(sec, reader);
        }
    }
    if (r == 0)
        r = store();
    if (r == 0 && reader.failed()) {
        VRAL_LOG_ERR("Fail to read the end of the file. errno=%d/%m", errno);
        VRAL_ERR_SET(ERR_READ_FAILED);
        r = -1;
    }
    return r;
}

}  // namespace

namespace {

int shareDBBuild(FILE *fp, VEXASHAREDB *db)
{
    if (fp == nullptr || db == nullptr || db->pShareDB == nullptr) {
        VRAL_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // the sources are the stream given: looked at before it is read
    const auto statStream = [&](struct stat *st) {
        if (fstat(fileno(fp), st) != 0) {
            VRAL_LOG_ERR("fstat() failed!! errno=%d/%m", errno);
            VRAL_ERR_SET(ERR_STAT_FAILED);
            return -1;
        }
        return 0;
    };
    return vral::NoThrow(-1, [&] {
        return vexaaccounts::buildSet(vexaaccounts::kShareSet, db, {{[&] { return parse(fp, db); }}},
                                      VRAL_LOG_SITE, "VEXABDbConfSyncTimeSet() failed!!", statStream);
    });
}

}  // namespace

extern "C" int VEXAShareDBBuild(FILE *fp, VEXASHAREDB *db)
{
    return vral::NoThrow(-1, [&] { return shareDBBuild(fp, db); });
}
