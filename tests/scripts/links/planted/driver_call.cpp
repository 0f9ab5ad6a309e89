// Calls the driver's whole run: planted into a stage below the driver.
extern "C" int UPDTMain(int argc, char **argv);

extern "C" int plantedDriverCall()
{
    return UPDTMain(0, nullptr);
}
