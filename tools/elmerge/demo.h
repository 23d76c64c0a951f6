// elmerge --demo: merges built-in sample data in several ways and shows each command with its table.
//
//   std::string text = RunDemo();            // the sample files and the tables
//   std::string text = RunDemo("samples");   // the same, the sample files first written into samples/
//
// Written into a directory, the sample files let every example of the README run as it is written.
#ifndef ELMERGE_DEMO_H
#define ELMERGE_DEMO_H

#include <string>

namespace elmerge {

// Throws COutputError when a sample file cannot be written.
std::string RunDemo(const std::string& directory = {});

}  // namespace elmerge

#endif  // ELMERGE_DEMO_H
