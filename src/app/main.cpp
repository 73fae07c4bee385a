#include "app/run.h"

int main(int argc, char** argv) { tov::run(argc, argv); }
