// The add-in Calc loads: the service org.elementmerge.MergeFunctions, whose methods are the spreadsheet
// functions MERGEBYDATE, MERGESIDEBYSIDE and MERGELIVE.
#ifndef ELEMENTMERGE_CALC_MERGE_FUNCTIONS_H
#define ELEMENTMERGE_CALC_MERGE_FUNCTIONS_H

#include <com/sun/star/lang/XServiceInfo.hpp>
#include <com/sun/star/lang/XServiceName.hpp>
#include <com/sun/star/sheet/XAddIn.hpp>
#include <com/sun/star/uno/XComponentContext.hpp>
#include <cppuhelper/implbase4.hxx>
#include <map>
#include <mutex>
#include <org/elementmerge/XMergeFunctions.hpp>
#include <rtl/ref.hxx>
#include <string>

#include "live_result.h"

namespace elementmerge::calc {

// Returned by getServiceName and listed by SupportedServiceNames; both take it from here, so that
// they cannot drift apart.
inline constexpr const char* kServiceName = "org.elementmerge.MergeFunctions";
// Used both by the class and by the component's entry table, where the loader's request is matched
// against it.
inline constexpr const char* kImplementationName = "org.elementmerge.MergeFunctionsImpl";

// The helper base supplies reference counting and the interface queries, so an instance is made
// with new and held through references; it goes when the last one is released. Besides the locale,
// its state is the cache of live results, which outlives single calls.
class CMergeFunctions : public cppu::WeakImplHelper4<org::elementmerge::XMergeFunctions, css::sheet::XAddIn,
                                                     css::lang::XServiceName, css::lang::XServiceInfo> {
public:
    // The context is only stored; nothing is merged or started until a function is called.
    explicit CMergeFunctions(const css::uno::Reference<css::uno::XComponentContext>& context);
    // Stops the watchers of the live results still in the cache, waiting for each thread to end.
    ~CMergeFunctions() override;

    // XMergeFunctions
    // Each takes up to 16 series; those left out arrive void.
    CCellArray SAL_CALL mergeByDate(const css::uno::Reference<css::beans::XPropertySet>& document,
                                    const OUString& options, const css::uno::Any& series1,
                                    const css::uno::Any& series2, const css::uno::Any& series3,
                                    const css::uno::Any& series4, const css::uno::Any& series5,
                                    const css::uno::Any& series6, const css::uno::Any& series7,
                                    const css::uno::Any& series8, const css::uno::Any& series9,
                                    const css::uno::Any& series10, const css::uno::Any& series11,
                                    const css::uno::Any& series12, const css::uno::Any& series13,
                                    const css::uno::Any& series14, const css::uno::Any& series15,
                                    const css::uno::Any& series16) override;
    // Takes the same arguments as mergeByDate but does not match rows by date: the series' rows
    // stand next to each other in the order they come. The result is computed afresh on each call.
    CCellArray SAL_CALL mergeSideBySide(const css::uno::Reference<css::beans::XPropertySet>& document,
                                        const OUString& options, const css::uno::Any& series1,
                                        const css::uno::Any& series2, const css::uno::Any& series3,
                                        const css::uno::Any& series4, const css::uno::Any& series5,
                                        const css::uno::Any& series6, const css::uno::Any& series7,
                                        const css::uno::Any& series8, const css::uno::Any& series9,
                                        const css::uno::Any& series10, const css::uno::Any& series11,
                                        const css::uno::Any& series12, const css::uno::Any& series13,
                                        const css::uno::Any& series14, const css::uno::Any& series15,
                                        const css::uno::Any& series16) override;
    // Gives the result object that belongs to these arguments, cell for cell, and keeps it for the
    // next recalculation. A changed option, file name, cell or null date leads to another object;
    // the earlier one leaves the cache at a later call, once nobody listens to it.
    css::uno::Reference<css::sheet::XVolatileResult> SAL_CALL
    mergeLive(const css::uno::Reference<css::beans::XPropertySet>& document, const OUString& options,
              const OUString& liveFile, const css::uno::Any& series1, const css::uno::Any& series2,
              const css::uno::Any& series3, const css::uno::Any& series4, const css::uno::Any& series5,
              const css::uno::Any& series6, const css::uno::Any& series7, const css::uno::Any& series8,
              const css::uno::Any& series9, const css::uno::Any& series10, const css::uno::Any& series11,
              const css::uno::Any& series12, const css::uno::Any& series13, const css::uno::Any& series14,
              const css::uno::Any& series15, const css::uno::Any& series16) override;

    // XAddIn
    OUString SAL_CALL getProgrammaticFuntionName(const OUString& displayName) override;
    // The reverse of getProgrammaticFuntionName: "mergeLive" gives "MERGELIVE", and an unknown
    // method an empty string.
    OUString SAL_CALL getDisplayFunctionName(const OUString& method) override;
    OUString SAL_CALL getFunctionDescription(const OUString& method) override;
    // Arguments count from 0 and include the document, so for mergeByDate 0 is "document", 2 is
    // "series1" and 17 is "series16"; 18 or a negative number gives an empty string.
    OUString SAL_CALL getDisplayArgumentName(const OUString& method, sal_Int32 argument) override;
    // Takes the same indexes as getDisplayArgumentName, with the same limits.
    OUString SAL_CALL getArgumentDescription(const OUString& method, sal_Int32 argument) override;
    // "Add-In" for every method, as is the display name below.
    OUString SAL_CALL getProgrammaticCategoryName(const OUString& method) override;
    OUString SAL_CALL getDisplayCategoryName(const OUString& method) override;
    // XLocalizable: the texts are English whatever the locale.
    void SAL_CALL setLocale(const css::lang::Locale& locale) override;
    // The locale last set, or a default one before that.
    css::lang::Locale SAL_CALL getLocale() override;

    // XServiceName, XServiceInfo
    OUString SAL_CALL getServiceName() override;
    OUString SAL_CALL getImplementationName() override;
    // True for the names that getSupportedServiceNames lists, and false for others.
    sal_Bool SAL_CALL supportsService(const OUString& name) override;
    css::uno::Sequence<OUString> SAL_CALL getSupportedServiceNames() override;

private:
    // Handed to each new live result, which needs it to create its way back to the main thread.
    css::uno::Reference<css::uno::XComponentContext> m_context;
    css::lang::Locale m_locale;
    // Taken before a live result's own mutex, which IsListened and Stop lock; a live result does
    // not call back into this class.
    std::mutex m_mutex;  // guards the cache
    // The live results by their arguments, so that a recalculation gets the same result again.
    std::map<std::string, rtl::Reference<CLiveResult>> m_liveResults;
};

// A free function because the component's entry table needs the names before there is an instance.
css::uno::Sequence<OUString> SupportedServiceNames();

}  // namespace elementmerge::calc

#endif  // ELEMENTMERGE_CALC_MERGE_FUNCTIONS_H
