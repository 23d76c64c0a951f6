// The element-merge library: every public header at once.
//
//   #include <quil/element_merge.h>
//
// History merge: QUIL::DataProvider::Instrument::CLumvarElementMerger over QUIL::RowTable series of
// QUIL::Variant cells. Position mergers: CMixElementsMerger and CNARQElementsMerger, over CPosition and
// CSmartString. The platform layer (quil/platform.h) supplies the OLE Automation types.
#ifndef QUIL_ELEMENT_MERGE_H
#define QUIL_ELEMENT_MERGE_H

#include "quil/elements_merger.h"
#include "quil/export.h"
#include "quil/holiday.h"
#include "quil/lumvar_element_merger.h"
#include "quil/merge_threads.h"
#include "quil/mix_elements_merger.h"
#include "quil/narq_elements_merger.h"
#include "quil/platform.h"
#include "quil/position.h"
#include "quil/smart_string.h"
#include "quil/table.h"
#include "quil/variant.h"

#endif  // QUIL_ELEMENT_MERGE_H
