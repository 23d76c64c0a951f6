// Registers a series with a merger from the installed package; exits 0 when the library answers.
#include <quil/element_merge.h>

#include <cstdio>
#include <memory>

int main() {
    using QUIL::DataProvider::Instrument::CLumvarElementMerger;
    CLumvarElementMerger merger(QUIL::Tools::NullBlank, true, 0, false, false, 0, 0, false, false);
    QUIL::RowTable series = std::make_shared<std::deque<QUIL::Row>>();
    series->push_back(std::make_shared<std::vector<QUIL::Variant>>(
        std::vector<QUIL::Variant>{QUIL::Variant(45000.0, VT_DATE), QUIL::Variant(L"ok")}));
    if (merger.AddArray(series, 1, false) != S_OK || merger.GetNbOfDataRows() != 0) {
        std::puts("the installed library did not answer as expected");
        return 1;
    }
    std::puts("installed package works");
    return 0;
}
