// elmerge --demo: merges built-in sample data in several ways and shows each command with its table.
//
//   std::string text = RunDemo();
#ifndef ELMERGE_DEMO_H
#define ELMERGE_DEMO_H

#include <string>

namespace elmerge {

std::string RunDemo();

}  // namespace elmerge

#endif  // ELMERGE_DEMO_H
