// elmerge: merges CSV time series into one table. `elmerge --help` lists the options; tool_main.h says
// what the exit status means.
#include "tool_main.h"

int main(int argc, char** argv) {
    return elmerge::RunTool(argc, argv, elmerge::TableRelease::AtProcessExit);
}
