/*
 * Settles the thread count: a positive request wins, and zero means automatic.
 */
#include "processors.h"

#include "automatic_threads.h"

namespace elmerge {

unsigned ThreadCount(unsigned requested) {
    return requested > 0 ? requested : QUIL::AutomaticThreadCount();
}

}  // namespace elmerge
