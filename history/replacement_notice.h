// The debug line written when AddArray replaces an array already registered under the same id.
#ifndef QUIL_HISTORY_REPLACEMENT_NOTICE_H
#define QUIL_HISTORY_REPLACEMENT_NOTICE_H

#include <string>

namespace QUIL::DataProvider::Instrument {

// The line for id, e.g. "1-32-6 QUIL::DataProvider::Instrument::CLumvarElementMerger::AddArray -
// [Lumvar]AddArray array(Id=7) already exist and will be delete". The id's text comes from the platform's
// integer-to-text conversion; a failed conversion throws QUIL::VariantError.
std::wstring ReplacementNotice(int id);

// Writes the line for id to the debugger output stream. A line whose text or writing fails for want of
// memory (std::bad_alloc, or the conversion's VariantError) is dropped: the notice never makes the
// registration fail.
void WriteReplacementNotice(int id);

}  // namespace QUIL::DataProvider::Instrument

#endif  // QUIL_HISTORY_REPLACEMENT_NOTICE_H
