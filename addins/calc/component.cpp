// The entry points by which the office's shared-library loader creates the add-in.
#include <cppuhelper/factory.hxx>
#include <cppuhelper/implementationentry.hxx>

#include "merge_functions.h"

namespace {

// The class reaches XInterface through each of its interfaces, so a plain conversion would be
// ambiguous; going through OWeakObject picks one path.
css::uno::Reference<css::uno::XInterface> SAL_CALL
Create(const css::uno::Reference<css::uno::XComponentContext>& context) {
    return static_cast<cppu::OWeakObject*>(new elementmerge::calc::CMergeFunctions(context));
}

rtl::OUString SAL_CALL ImplementationName() {
    return rtl::OUString::createFromAscii(elementmerge::calc::kImplementationName);
}

// The factory helper walks the entries up to the one that is all null, so a new entry goes before
// it.
const cppu::ImplementationEntry kEntries[] = {
    {Create, ImplementationName, elementmerge::calc::SupportedServiceNames,
     cppu::createSingleComponentFactory, nullptr, 0},
    {nullptr, nullptr, nullptr, nullptr, nullptr, 0},
};

}  // namespace

// The result is null when implementationName matches no entry's name.
extern "C" SAL_DLLPUBLIC_EXPORT void* SAL_CALL component_getFactory(const char* implementationName,
                                                                    void* serviceManager, void* registryKey) {
    return cppu::component_getFactoryHelper(implementationName, serviceManager, registryKey, kEntries);
}
