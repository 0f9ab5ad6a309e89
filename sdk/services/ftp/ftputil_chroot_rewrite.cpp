#include <unistd.h>

#include <cstring>
#include <unordered_set>

#include "base/err/vral_err.h"
#include "base/string/vral_string.h"
#include "base/file/file_tmp_file.h"
#include "base/unicode/unicode_key_form.h"
#include "services/ftp/ftp_internal.h"

namespace vexaftp {

namespace {

// A byte-ordered list is refused as it always was, and a name with a line
// break would become two lines of the list.
bool usable(const VRALSzList *p)
{
    if (p == nullptr)
        return true;
    if (p->sortMode == VRAL_SZLIST_SORT_BYTE)
        return false;
    for (int i = 0; i < p->nItem; ++i) {
        const char *sz = VRALSzListItem(p, i);
        if (strchr(sz, '\n') != nullptr || strchr(sz, '\r') != nullptr)
            return false;
    }
    return true;
}

// Names are one user's when their key forms are (a collation would take
// "An\u00ADna" for Anna).
using vral::unicode::matchKey;

std::unordered_set<std::string> keys(const VRALSzList *p)
{
    std::unordered_set<std::string> out;
    for (int i = 0; p != nullptr && i < p->nItem; ++i)
        out.insert(matchKey(VRALSzListItem(p, i)));
    return out;
}

}  // namespace

int chrootRewrite(VRALSzList *pDelete, VRALSzList *pAdd, const char *who)
{
    if (!usable(pDelete) || !usable(pAdd)) {
        VRAL_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    std::vector<std::string> names;
    const int r = chrootRead(names, who);
    if (r < 0)
        return -1;
    if (r == 0 && pAdd == nullptr)
        return 0;  // nothing to delete from; a delete creates no list

    char tmpPath[sizeof FTP_CHROOT_CONF + 40];
    if (VRALFileTempNameGet(FTP_CHROOT_CONF ".", tmpPath, sizeof tmpPath) != 0)
        return -1;
    vralfile::TmpFile tmp(FTP_CHROOT_CONF, tmpPath, 0644);
    if (!tmp.ok())
        return -1;
    std::string &text = tmp.text();
    const std::unordered_set<std::string> deleted = keys(pDelete);
    std::unordered_set<std::string> kept;
    for (const std::string &name : names) {
        const std::string k = matchKey(name.c_str());
        if (deleted.count(k) != 0)
            continue;
        kept.insert(k);
        text += name;
        text += '\n';
    }
    // the caller's list loses the names the file keeps
    for (int i = pAdd != nullptr ? pAdd->nItem - 1 : -1; i >= 0; --i)
        if (kept.count(matchKey(VRALSzListItem(pAdd, i))) != 0)
            SzVRALSzListRemove(pAdd, i);
    for (int i = 0; pAdd != nullptr && i < pAdd->nItem; ++i) {
        text += VRALSzListItem(pAdd, i);
        text += '\n';
    }
    if (tmp.finish() != 0 || tmp.moveIn() != 0)
        return -1;
    return 0;
}

}  // namespace vexaftp
