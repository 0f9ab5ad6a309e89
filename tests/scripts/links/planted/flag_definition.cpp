// A flag defined in the stage that sets it ...
extern "C" {
int gPlantedFlag = 0;
}
