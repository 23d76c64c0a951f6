// What the function wizard shows for each spreadsheet function: its name, description and arguments.
#ifndef ELEMENTMERGE_CALC_FUNCTION_TEXTS_H
#define ELEMENTMERGE_CALC_FUNCTION_TEXTS_H

#include <string_view>
#include <vector>

namespace elementmerge::calc {

struct CArgumentText {
    std::string_view name;
    std::string_view description;
};

struct CFunctionText {
    std::string_view method;       // the programmatic name, as documents store it
    std::string_view displayName;  // as formulas show it
    std::string_view description;
    std::vector<CArgumentText> arguments;  // by the method's parameter, the document's properties first;
                                           // the last one stands for every series
};

inline constexpr int kMostSeries = 16;

const std::vector<CFunctionText>& FunctionTexts();
// The function with that method or display name; nullptr for none.
const CFunctionText* FindByMethod(std::string_view method);
const CFunctionText* FindByDisplayName(std::string_view displayName);

}  // namespace elementmerge::calc

#endif  // ELEMENTMERGE_CALC_FUNCTION_TEXTS_H
