#include "sievix/driver/driver.h"

int main(int argc, char** argv) { return sievix::runSievix(argc, argv); }
