/*
 * Reads the configured code page id of the given kind from the info config file into *pId: 0, or
 * -1 with *pId left as it was.
 */
#include "base/err/vral_err.h"
#include "base/file/vral_file.h"
#include "base/paths/vexa_paths.h"
#include "base/unicode/vral_unicode.h"

extern "C" int VEXAConfCodePageGet(int kind, int *pId)
{
    if (pId == nullptr) {
        VRAL_ERR_SET(ERR_BAD_PARAMETERS);
        return -1;
    }
    // Every kind other than the media one reads the general key.
    const char *szKey = kind == VRAL_CODEPAGE_MEDIA ? "codepage_mediaservice" : "codepage";
    char szValue[8];
    // The reader records its own code (missing key, value too long).
    if (VRALFileGetKeyValue(VEXA_INFO_CONF, szKey, szValue, sizeof szValue, 0) <= 0)
        return -1;
    int id = VRALUnicodeCodepageValueParse(kind, szValue);
    if (id < 0)
        return -1;
    *pId = id;
    return 0;
}
