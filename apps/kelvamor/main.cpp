// Kelvamor, the updater: everything it does starts from its application object.
#include "tools/update/KelvamorApp.h"

int main(int argc, char** argv) { return KelvamorMain(argc, argv); }
