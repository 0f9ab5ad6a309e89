// Migration flags chosen from the installed build number: the thresholds
// are the migration table's.
#include "migration_table.h"
#include "updt_analysis.h"

extern "C" void UPDTSetConfigFlags(int build)
{
    updt::migrate::setFlags(updt::migrate::steps(), build);
}
