#include "tool_run.h"

// A reader's test that goes through the built tool, twice.
void reads_through_the_tool(const scratch_dir& dir) {
    run_tool(dir.path, {"-i", "r.raw", "-o", "p.raw", "-t", "r.txt", "-r", "8000"});
    run_split(dir.path, {"-h"});
}
