// The workbook writer of a build without minizip (the Windows cross build): --format xlsx is refused
// with a message instead of being written.
#include "output/xlsx_writer.h"

#include "output/output_error.h"

namespace elmerge {

bool CanWriteWorkbooks() {
    return false;
}

void WriteWorkbook(const QUIL::RowTable& /*table*/, const CWorkbookLayout& /*layout*/,
                   const std::string& /*path*/, std::ostream& /*notes*/) {
    throw COutputError("this elmerge was built without workbook output (minizip)");
}

}  // namespace elmerge
