// ... and read by a stage: below the one defining it, it reaches up.
extern "C" int gPlantedFlag;

extern "C" int plantedFlagUse()
{
    return gPlantedFlag;
}
